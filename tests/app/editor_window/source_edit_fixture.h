#pragma once

#include "app/editor/window/source_edit.h"
#include "tests/support/test_application.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace Vesk {

// The lines (from 0) that carry the change marker.
inline std::vector<int> MarkedLines(TVeskSourceEdit& edit) {
    std::vector<int> lines;
    for (long line = 0; (line = edit.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, line,
                                                   long(1) << TVeskSourceEdit::ChangeMarker)) >= 0;
         ++line)
        lines.push_back(int(line));
    return lines;
}

// A source control set up as the window sets it up: UTF-8 with LF line breaks.
class TSourceEditFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Lumora::Testing::EnsureApplication();
        FEdit = std::make_unique<TVeskSourceEdit>();
        Edit().setUtf8(true);
        Edit().setEolMode(QsciScintilla::EolUnix);
    }
    TVeskSourceEdit& Edit() const { return *FEdit; }

    std::unique_ptr<TVeskSourceEdit> FEdit;
};

} // namespace Vesk
