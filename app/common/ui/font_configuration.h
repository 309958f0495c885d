#pragma once

#include <thread>

namespace Vesk {

// Reads the desktop's font configuration (its files and the font cache) on a thread of its own, started in
// main() before the application object. Qt's font database reads it on the main thread when the first
// window measures its first text, some 7 ms of the start-up; the reading needs nothing of Qt, so that it can
// overlap QApplication's set-up. Once read, the configuration is the one Qt takes.
class TFontConfigurationReader {
public:
    TFontConfigurationReader();
    ~TFontConfigurationReader();
    TFontConfigurationReader(const TFontConfigurationReader&) = delete;
    TFontConfigurationReader& operator=(const TFontConfigurationReader&) = delete;

    // Waits until it is read. Called before the first text is measured, so that the font database does not
    // read it a second time beside the thread.
    void Wait();

private:
    std::thread FThread;
};

} // namespace Vesk
