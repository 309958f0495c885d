#pragma once

#include "lumora/core/base/defines.h"
#include "tests/support/qt_printers.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace Lumora::Testing {

// The Message() of the E that action throws; empty when it throws nothing. Other exceptions pass through
// to the test, which reports them.
template <class E = EMarkdownError> QString ErrorMessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error.Message();
    }
    return QString();
}

// Success when action throws an E whose Message() is exactly expected; the failure names what came instead.
template <class E = EMarkdownError>
::testing::AssertionResult ThrowsWithMessage(const std::function<void()>& action, const QString& expected) {
    try {
        action();
    } catch (const E& error) {
        if (error.Message() == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the message was \"" << error.Message().toStdString()
                                             << "\", expected \"" << expected.toStdString() << '"';
    }
    return ::testing::AssertionFailure() << "nothing was thrown, expected \"" << expected.toStdString() << '"';
}

} // namespace Lumora::Testing

// Expects the statements to throw ErrorType with exactly that message, e.g.
//   EXPECT_ERROR_MESSAGE(EMarkdownError, "Document must not be nil", TMarkdownToc::FromDocument(nullptr));
// Further context can be streamed into it like into EXPECT_TRUE.
#define EXPECT_ERROR_MESSAGE(ErrorType, message, ...)                                                                  \
    EXPECT_TRUE(::Lumora::Testing::ThrowsWithMessage<ErrorType>([&] { __VA_ARGS__; }, message))
