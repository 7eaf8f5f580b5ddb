#pragma once

#include "data/proxy_authentication.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name and password a proxy wants (407): names the proxy's host, has the two
// fields, "Remember" and OK / Cancel. Enter in a field is OK, Escape or a click beside the dialog
// cancels.
class ProxyCredentialsModal : public QWidget {
    Q_OBJECT
public:
    ProxyCredentialsModal(QString proxyHost, QString previousUser, QWidget* parent = nullptr);

    // Shows the dialog over the current screen and waits for the answer; none when the person
    // cancels, or when there is no screen to show it over. The asker of ProxyAuthentication.
    static QCoro::Task<std::optional<ProxyCredentials>> ask(QString proxyHost,
                                                            QString previousUser);

signals:
    void accepted(const QString& user, const QString& password, bool remember);
    void declined();

protected:
    // Enter answers wherever the focus is in the dialog (Cancel declines), as in a dialog box.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void accept();

    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
