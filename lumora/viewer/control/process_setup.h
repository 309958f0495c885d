#pragma once

namespace Lumora {

// Installs the state the viewer layer keeps once per process, in one place instead of wherever it is first
// needed: the font substitutions (Windows families served by installed fonts), the three image hooks (glyph
// outlines from the installed fonts, the native SVG rasterizer, Qt's picture decoding; each only where no hook
// is registered yet, so that a program's own stays), the pointer-buttons source of the resize pacing, and
// large heap blocks that go back to the system when freed. Only the first call does anything. libcurl is
// loaded and set up by the first transfer (TCurlLibrary).
//
// Every program calls it in main() once the application object exists and before any other thread runs;
// every test binary calls it where it creates its application. Controls, painters, downloads and exports
// expect it to have run.
void SetUpProcess();

} // namespace Lumora
