#pragma once

#include <QWidget>

class AppLogo;
class FormGroup;
class LaunchButton;
class LinkText;
class QLabel;
class TovalinTextField;

// "/login": ID and password, the login button, the two help links and the version line.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    // "Version " and the launcher's version up to the first "+"; empty while it is not known.
    static QString versionLine();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void relayout();
    void pressLogin();
    void offerLanguageOnce();

    QWidget* content_ = nullptr;
    AppLogo* logo_ = nullptr;
    FormGroup* emailGroup_ = nullptr;
    FormGroup* passwordGroup_ = nullptr;
    TovalinTextField* emailField_ = nullptr;
    TovalinTextField* passwordField_ = nullptr;
    LaunchButton* loginButton_ = nullptr;
    LinkText* forgotPassword_ = nullptr;
    LinkText* contact_ = nullptr;
    QLabel* version_ = nullptr;
    bool languageChecked_ = false;
};
