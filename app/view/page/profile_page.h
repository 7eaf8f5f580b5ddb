#pragma once

#include <QWidget>

class ProfileForm;

// "/profile": the profile form in the shell with the header but without its account area; a
// completed form leads home. The screen is the same whether or not it is the first login.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(bool isFirstLogin, QWidget* parent = nullptr);
    bool isFirstLogin() const { return isFirstLogin_; }
    ProfileForm* form() const { return form_; }

private:
    bool isFirstLogin_;
    ProfileForm* form_ = nullptr;
};
