#pragma once

// Work the first screen needs anyway, done while the start waits for the settings store's key
// from the credential store: the font database and the fonts of the first texts, the icon font,
// the header's pictures (which also loads the image format plugins), and the connection to the
// platform service (with its TLS handshake for https).
namespace StartupWarmUp {
void run();
}
