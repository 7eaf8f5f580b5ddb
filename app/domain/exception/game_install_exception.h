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

// Another launcher on this machine is installing the same game right now.
class InstallationBusyException : public std::runtime_error {
public:
    explicit InstallationBusyException(const QString& lockPath)
        : std::runtime_error(
              QString(u"Another launcher is installing this game (" + lockPath + u')')
                  .toStdString()) {}
};
