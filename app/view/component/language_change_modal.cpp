/*
 * Builds one flat button per language, each holding a name label and a check label, and keeps them
 * in entries_ by language. A click only starts the login user notifier's changeLanguage, detached.
 * The check moves later, when refresh runs on that notifier's changed signal and shows the check
 * on the entry matching state().language. showIn sizes the alert from the overlay host of the
 * given context.
 */
#include "view/component/language_change_modal.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "utils.h"
#include "view/component/my_app_bar.h"
#include "view/component/overlay_host.h"
#include "view/notifier/login_user_notifier.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shown in the icon font when that font holds it; otherwise each check label falls back to a plain
// "✓" in the default font.
constexpr char32_t kCheckGlyph = 0xE5CA;

struct Choice {
    Language language;
    QString label;
    QString objectName;
};
} // namespace

LanguageChangeModal::LanguageChangeModal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("languageChangeModal"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(4);

    // Each language is named in its own language, whatever the current one.
    const Choice choices[] = {
        {Language::JAPANESE, QStringLiteral("日本語"), QStringLiteral("languageJapanese")},
        {Language::ENGLISH, QStringLiteral("English"), QStringLiteral("languageEnglish")},
    };
    const QFont checkFont = MyAppBar::iconFont(24);
    // Tested once, so every row gets the same font and text.
    const bool hasGlyph = QFontMetrics(checkFont).inFontUcs4(kCheckGlyph);
    for (const Choice& choice : choices) {
        auto* button = new QPushButton(this);
        button->setObjectName(choice.objectName);
        button->setAccessibleName(choice.label);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(48);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none;"
                           " border-bottom: 1px solid #e3eaea; }"
                           "QPushButton:hover, QPushButton:focus { background: #e6f4f4; }"));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(16, 0, 16, 0);
        auto* name = new QLabel(choice.label, button);
        name->setObjectName(QStringLiteral("languageName"));
        QFont nameFont = name->font();
        nameFont.setPixelSize(18);
        name->setFont(nameFont);
        // Clicks on the labels pass through, so pressing anywhere on the row presses the button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* check = new QLabel(button);
        check->setObjectName(QStringLiteral("languageCheck"));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setFont(hasGlyph ? checkFont : QFont());
        check->setText(hasGlyph ? QString::fromUcs4(&kCheckGlyph, 1) : QStringLiteral("✓"));
        check->setStyleSheet(QStringLiteral("color: #129c9a;"));
        row->addWidget(name);
        row->addStretch();
        row->addWidget(check);
        layout->addWidget(button);

        // Copied so the lambda captures the value, not the loop's local array element.
        const Language language = choice.language;
        connect(button, &QPushButton::clicked, this, [language] {
            Async::startDetached(
                Providers::instance().loginUserNotifier().changeLanguage(language));
        });
        entries_[language] = Entry{button, check};
    }
    layout->addStretch();

    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &LanguageChangeModal::refresh);
    // Sets the checks for the state at construction; later changes arrive through the connection
    // above.
    refresh();
}

void LanguageChangeModal::refresh() {
    const auto current = Providers::instance().loginUserNotifier().state().language;
    for (const auto& [language, entry] : entries_) {
        const bool chosen = current == language;
        entry.check->setVisible(chosen);
        // The description carries the selection for screen readers, since the check mark is only
        // seen.
        entry.button->setAccessibleDescription(chosen ? S::current().label__selected() : QString());
    }
}

void LanguageChangeModal::showIn(QWidget* context, std::optional<QString> title) {
    // Without a context or host the size is invalid and the minimums of 360 by 240 apply. Example:
    // a 1280x800 host gives max(360, 512) = 512 wide and max(240, 360) = 360 high.
    const QWidget* host = context ? OverlayHost::of(context) : nullptr;
    const QSize size = host ? host->size() : QSize();
    utils::showWidgetAlert(new LanguageChangeModal, context, std::move(title), std::nullopt,
                           std::max(360, qRound(size.width() * 0.4)),
                           std::max(240, qRound(size.height() * 0.45)));
}
