#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// A download or installation of a game that failed. Names the game for the alert and carries the
// failure that ended it.
class GameInstallException : public std::runtime_error {
public:
    GameInstallException(QString gameName, std::exception_ptr cause, const QString& causeText)
        : std::runtime_error(
              QString(u"Installing \"" + gameName + u"\" failed: " + causeText).toStdString()),
          gameName_(std::move(gameName)), cause_(std::move(cause)) {}

    const QString& gameName() const { return gameName_; }
    std::exception_ptr cause() const { return cause_; }

private:
    QString gameName_;
    std::exception_ptr cause_;
};

// The installation folder could not be moved aside because something runs from it (Windows
// refuses to rename a folder holding a running program); the installation stays as it was.
class InstallationInUseException : public std::runtime_error {
public:
    InstallationInUseException(const QString& folder, const QString& osError)
        : std::runtime_error(
              QString(u"The installation is in use (" + folder + u"): " + osError).toStdString()) {}
};

// Another launcher on this machine is installing the same game right now.
class InstallationBusyException : public std::runtime_error {
public:
    explicit InstallationBusyException(const QString& lockPath)
        : std::runtime_error(
              QString(u"Another launcher is installing this game (" + lockPath + u')')
                  .toStdString()) {}
};
