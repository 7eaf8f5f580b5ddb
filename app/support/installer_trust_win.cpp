/*
 * Checks an installer's Authenticode signature with WinVerifyTrust, with no user interface and
 * with revocation checked along the whole chain. It then turns the status code into a short reason
 * for the log. The verify call and the close call always run as a pair, whatever the outcome.
 */
#include "support/installer_trust.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

InstallerTrust::Verdict InstallerTrust::check(const std::wstring& path) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // The verify action keeps state that the later close call must release.
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE: no interactive user is asked anything.
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    // Only this first call's status decides the verdict, and the result of the close call is
    // ignored.
    const LONG status = WinVerifyTrust(noWindow, &action, &data);
    // Releases what the verification kept, whatever its outcome.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);

    if (status == ERROR_SUCCESS)
        return {true, {}};
    const char* meaning = "the signature is not valid or not trusted";
    // The cases compare unsigned values, because these HRESULT constants are negative when held in
    // a LONG. Any code not listed keeps the generic meaning.
    switch (static_cast<unsigned long>(status)) {
    case static_cast<unsigned long>(TRUST_E_NOSIGNATURE):
        meaning = "the file is not signed";
        break;
    case static_cast<unsigned long>(TRUST_E_BAD_DIGEST):
        meaning = "the file was changed after it was signed";
        break;
    case static_cast<unsigned long>(TRUST_E_EXPLICIT_DISTRUST):
        meaning = "the signer is explicitly distrusted";
        break;
    case static_cast<unsigned long>(TRUST_E_SUBJECT_NOT_TRUSTED):
        meaning = "the signer is not trusted";
        break;
    case static_cast<unsigned long>(CERT_E_REVOKED):
        meaning = "the signing certificate was revoked";
        break;
    case static_cast<unsigned long>(CERT_E_EXPIRED):
        meaning = "the signing certificate has expired";
        break;
    case static_cast<unsigned long>(CERT_E_UNTRUSTEDROOT):
        meaning = "the certificate chain ends in an untrusted root";
        break;
    default:
        break;
    }
    // Sixteen bytes hold "0x", eight uppercase hex digits and the terminator, so a reason reads
    // like "the file is not signed (0x…)".
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(status));
    return {false, std::string(meaning) + " (" + code + ")"};
}
