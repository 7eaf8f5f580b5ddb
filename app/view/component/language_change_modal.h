#pragma once

#include <optional>

#include "domain/constant/language.h"

#include <QWidget>

#include <map>

class QLabel;
class QPushButton;

// The list of UI languages, each named in its own language; the current one carries a check
// mark. Choosing an entry changes the language and leaves the list open.
class LanguageChangeModal : public QWidget {
    Q_OBJECT
public:
    explicit LanguageChangeModal(QWidget* parent = nullptr);

    // Shows the list in an alert over the screen `context` belongs to, sized for two entries.
    static void showIn(QWidget* context, std::optional<QString> title = std::nullopt);

private:
    void refresh();

    struct Entry {
        QPushButton* button = nullptr;
        QLabel* check = nullptr;
    };
    std::map<Language, Entry> entries_;
};
