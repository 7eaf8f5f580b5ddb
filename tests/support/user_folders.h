#pragma once

#include <QTemporaryDir>

// Points HOME and the XDG per-user folders at a fresh temporary folder, so a test never touches
// the real settings store, caches or keyrings, and names the application as the host does.
namespace TestSupport {
class UserFolders {
public:
    UserFolders();
    ~UserFolders();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
};

// The asset folder of the build tree; also set as the module's asset folder.
QString useBuildAssets();
} // namespace TestSupport
