// The two profile holders against the demo service: validation messages, the exact request
// bodies, and how the login session fills, refills and resets the facility profile.

#include "api_test_environment.h"

#include "data/app_context.h"
#include "data/repository/body_part_repository_impl.h"
#include "data/repository/facility_repository_impl.h"
#include "data/repository/user_repository_impl.h"
#include "domain/exception/tovalin_exception.h"
#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "support/task_runner.h"
#include "view/notifier/facility_profile_state_notifier.h"
#include "view/notifier/login_user_notifier.h"
#include "view/notifier/profile_notifier.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Account ids the demo service knows. The facility account's session holds four players
// (loadFacilitySession waits for that count). kPlayer has a filled profile, and kEmptyPlayer has
// every profile field unset.
constexpr qint64 kFacilityAccount = 100;
constexpr qint64 kPlayer = 201;
constexpr qint64 kEmptyPlayer = 204;

using Messages = QMap<QString, QString>;

// Builds the English "required" message for a label; for example, required("URL") gives "URL is
// required.". It must match what the notifiers put into validationErrors after init loads the
// English strings.
QString required(const char* label) {
    return QString::fromUtf8(label) + u" is required.";
}
// Builds the message for a count that is not a number: the label followed by a fixed suffix. The
// expected text is written out here rather than taken from S, so it must match byte for byte.
QString number(const char* label) {
    return QString::fromUtf8(label) + QStringLiteral("は数値である必要がります。");
}

// The messages an empty facility form gets, keyed by request field name. The two counts get the
// number message, because an empty text does not parse as a number; the other seven get the
// required message.
Messages allFacilityMessages() {
    return {{QStringLiteral("corporation_name"), required("Corporation")},
            {QStringLiteral("facility_name"), required("Facility name")},
            {QStringLiteral("service_format"), required("Service Format")},
            {QStringLiteral("num_of_therapist"), number("Therapist")},
            {QStringLiteral("user_capacity"), number("User Capacity")},
            {QStringLiteral("website"), required("URL")},
            {QStringLiteral("phone_number"), required("Phone Number")},
            {QStringLiteral("first_name"), required("First name")},
            {QStringLiteral("last_name"), required("Last name")}};
}

// The messages an empty player form gets: six keys. The epilepsy flag is never among them, even
// though the rows set it.
Messages allPlayerMessages() {
    return {{QStringLiteral("country"), required("Country")},
            {QStringLiteral("birthday"), required("Date of birth")},
            {QStringLiteral("desired_part"), required("Injury site")},
            {QStringLiteral("full_name"), required("Full name")},
            {QStringLiteral("full_name_kana"), required("Full name (Kana)")},
            {QStringLiteral("disease_name"), required("Disease")}};
}

// A facility account as the login session would hold it, for checks that send nothing.
LoginUserState facilitySession() {
    User user;
    user.id = kFacilityAccount;
    Facility facility;
    // Workplace id 10 matches the path /v1/facilities/10 that facilitySaves reads, so saves made
    // for this session are found there.
    facility.id = 10;
    user.workplace = facility;
    LoginUserState state;
    // The session keeps the user as a shared pointer to const, so later edits to the local user do
    // not reach the state.
    state.user = std::make_shared<const User>(user);
    return state;
}

// The raw text of each facility field plus the service formats in check order. A
// default-constructed value has empty strings and no formats, which is exactly the "nothing
// entered" row.
struct FacilityInputs {
    QString corporation, facilityName, capacity, therapists, phone, website, firstName, lastName;
    QList<qint64> formats;
};

// Input that passes validation. The initialisers follow member order: capacity is "40", therapists
// "6" and formats {2}. Rows copy this and change one field, so each row's expected messages name
// only that field.
FacilityInputs validFacilityInputs() {
    return {QStringLiteral("Corp"), QStringLiteral("Home"), QStringLiteral("40"),
            QStringLiteral("6"),    QStringLiteral("03-1"), QStringLiteral("https://a.example"),
            QStringLiteral("Mei"),  QStringLiteral("Kato"), {2}};
}

// Fills the facility form the way the screen would: each text goes into the state's buffer, then
// the service formats are replaced through the notifier's add and remove methods.
void type(FacilityProfileStateNotifier& notifier, const FacilityInputs& inputs) {
    const FacilityProfileState& state = notifier.state();
    state.corporationNameController->setText(inputs.corporation);
    state.facilityNameController->setText(inputs.facilityName);
    state.userCapacityController->setText(inputs.capacity);
    state.numOfTherapistController->setText(inputs.therapists);
    state.phoneNumberController->setText(inputs.phone);
    state.websiteController->setText(inputs.website);
    state.firstNameController->setText(inputs.firstName);
    state.lastNameController->setText(inputs.lastName);
    // The formats are copied first, because each removeServiceFormat changes the state's list and
    // the loop must not walk a list that shrinks under it.
    const QList<qint64> saved = state.serviceFormats;
    for (const qint64 format : saved)
        notifier.removeServiceFormat(format);
    // Formats are added in the given order because the notifier keeps check order and the request
    // body sends it unchanged; for example, {3, 1} is sent as [3,1].
    for (const qint64 format : inputs.formats)
        notifier.addServiceFormat(format);
}
} // namespace

// Registers FacilityInputs with the meta-type system, so addColumn and QFETCH can carry it as a
// data column.
Q_DECLARE_METATYPE(FacilityInputs)

class ProfileNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ApiTestEnvironment> env_;
    // Exceptions that reached the Async failure handler instead of a caller. Tests that require
    // this list to be empty show that no background task failed.
    QList<std::exception_ptr> unhandled_;

    // Every request the demo server recorded for this method and path, in arrival order; tests
    // count these and read their bodies.
    QList<RecordedRequest> sent(const char* method, const QString& path) const {
        return env_->server().requests(QString::fromLatin1(method), path);
    }
    // Saves of the logged-in user's own profile, which the facility save also sends for the
    // contact person.
    QList<RecordedRequest> profileSaves() const {
        return sent("PUT", QStringLiteral("/v1/users/me"));
    }
    // Saves of the facility with id 10, the workplace of the facility account.
    QList<RecordedRequest> facilitySaves() const {
        return sent("PUT", QStringLiteral("/v1/facilities/10"));
    }

    // Each call builds a new player notifier with its own repositories, separate from the one in
    // Providers, so rows share no state.
    static std::shared_ptr<ProfileNotifier> playerProfile() {
        return StateNotifierBase::make<ProfileNotifier>(std::make_shared<UserRepositoryImpl>(),
                                                        std::make_shared<BodyPartRepositoryImpl>());
    }
    // session is the reader the notifier calls for the login state; sync defaults to empty.
    // serviceFormatOrder passes an empty reader because it only fills the form directly.
    static std::shared_ptr<FacilityProfileStateNotifier>
    facilityProfile(FacilityProfileStateNotifier::LoginStateReader session,
                    FacilityProfileStateNotifier::SessionSync sync = {}) {
        return StateNotifierBase::make<FacilityProfileStateNotifier>(
            std::make_shared<FacilityRepositoryImpl>(), std::make_shared<UserRepositoryImpl>(),
            std::move(session), std::move(sync));
    }

    // Runs the task and returns the expected exception's message, an empty string if it has none,
    // or "<no failure>" if the task finishes. A QCOMPARE on the result shows which case happened;
    // any other exception type propagates and fails the test.
    template <typename Exception> static QString failureMessage(QCoro::Task<void> task) {
        try {
            TestSupport::runTask(std::move(task));
        } catch (const Exception& e) {
            return e.message().value_or(QString());
        }
        return QStringLiteral("<no failure>");
    }

    // Starts the container's session with the facility account; true once its players are in.
    bool loadFacilitySession() {
        // Stores the facility login, then spins the event loop for up to 5 s until the container's
        // session has its four players. It returns false on timeout, so callers can QVERIFY it.
        env_->storeLogin(int(kFacilityAccount));
        LoginUserNotifier& session = Providers::instance().loginUserNotifier();
        return QTest::qWaitFor([&] { return session.state().facilityUsers.size() == 4; }, 5000);
    }

private slots:
    // Each test function gets a fresh server, English texts (so the expected messages match), an
    // empty failure list and a new Providers container, so no notifier state crosses between
    // tests.
    void init() {
        env_ = std::make_unique<ApiTestEnvironment>();
        S::load(QLocale(QStringLiteral("en")));
        unhandled_.clear();
        // The handler collects background failures into unhandled_ instead of letting them pass
        // unseen; it is set again for each test.
        Async::setFailureHandler([this](std::exception_ptr e) { unhandled_ << e; });
        Providers::setInstance(std::make_unique<Providers>());
    }

    // The container goes first, so its notifiers are destroyed while the server they talk to still
    // exists.
    void cleanup() {
        Providers::setInstance(nullptr);
        env_.reset();
    }

    // Each row gives the six inputs and the exact message map the second validate must leave; any
    // field not named in the map must have no message.
    void playerValidation_data() {
        QTest::addColumn<std::optional<QString>>("country");
        QTest::addColumn<std::optional<QDate>>("birthday");
        QTest::addColumn<std::optional<qint64>>("desiredPart");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("kana");
        QTest::addColumn<QString>("disease");
        QTest::addColumn<Messages>("messages");
        // Valid values shared by the rows, so each row differs from the all-valid row only in the
        // fields it leaves out.
        const std::optional<QString> japan = QStringLiteral("japan");
        const std::optional<QDate> date = QDate(2001, 4, 9);
        const std::optional<qint64> part = 3;
        const QString text = QStringLiteral("x");

        QTest::newRow("nothing entered")
            << std::optional<QString>() << std::optional<QDate>() << std::optional<qint64>()
            << QString() << QString() << QString() << allPlayerMessages();
        QTest::newRow("everything entered")
            << japan << date << part << text << text << text << Messages();
        // Fields of only spaces count as filled, so validation does not trim them and this row
        // expects no messages.
        QTest::newRow("spaces are an answer")
            << japan << date << part << QStringLiteral(" ") << QStringLiteral("  ")
            << QStringLiteral(" ") << Messages();
        QTest::newRow("texts missing")
            << japan << date << part << QString() << text << QString()
            << Messages{{QStringLiteral("full_name"), required("Full name")},
                        {QStringLiteral("disease_name"), required("Disease")}};
        QTest::newRow("choices missing")
            << std::optional<QString>() << std::optional<QDate>() << part << text << text << text
            << Messages{{QStringLiteral("country"), required("Country")},
                        {QStringLiteral("birthday"), required("Date of birth")}};
        // The drop-down cannot show it, so it cannot be saved either.
        QTest::newRow("country the form does not offer")
            << std::optional<QString>(QStringLiteral("atlantis")) << date << part << text << text
            << text << Messages{{QStringLiteral("country"), required("Country")}};
    }
    void playerValidation() {
        QFETCH(std::optional<QString>, country);
        QFETCH(std::optional<QDate>, birthday);
        QFETCH(std::optional<qint64>, desiredPart);
        QFETCH(QString, fullName);
        QFETCH(QString, kana);
        QFETCH(QString, disease);
        QFETCH(Messages, messages);

        auto notifier = playerProfile();
        // Messages of an earlier validation go when their field is valid now.
        notifier->validate();
        // The first validate on a new, empty notifier gives all six messages. That baseline proves
        // the second validate removes messages rather than only adding them.
        QCOMPARE(notifier->state().validationErrors, allPlayerMessages());

        notifier->selectCountry(country);
        notifier->setBirthday(birthday);
        notifier->setDesiredPart(desiredPart);
        // The epilepsy flag is set in every row and never produces a message.
        notifier->setIsEpilepsy(true);
        notifier->state().fullNameController->setText(fullName);
        notifier->state().fullNameKanaController->setText(kana);
        notifier->state().diseaseNameController->setText(disease);
        // Choosing and typing do not validate.
        QCOMPARE(notifier->state().validationErrors, allPlayerMessages());
        // The second validate drops the messages of fields that are now valid; the "texts missing"
        // row, for example, is left with only full_name and disease_name.
        notifier->validate();
        QCOMPARE(notifier->state().validationErrors, messages);
    }

    void playerLoadsEditsAndSavesExactBody() {
        env_->storeLogin(int(kPlayer));
        auto notifier = playerProfile();
        // Before any load there is no birthday, so the label shows the placeholder; the screen
        // test sees the same text on the birthday button.
        QCOMPARE(notifier->state().profileSelectLabel(), QStringLiteral("選択"));
        // Text typed before the load. The comparison after sync shows that the stored full name
        // replaced it.
        notifier->state().fullNameController->setText(QStringLiteral("typed, not saved"));
        // sync loads the logged-in user and the body-part list into the state.
        TestSupport::runTask(notifier->sync());

        const ProfileState& loaded = notifier->state();
        QVERIFY(loaded.user);
        QCOMPARE(loaded.user->id, kPlayer);
        QStringList parts;
        // The body parts keep the order the service returns them in.
        for (const BodyPartPtr& part : loaded.bodyParts)
            parts << part->name();
        QCOMPARE(parts, (QStringList{QStringLiteral("Shoulder"), QStringLiteral("Elbow"),
                                     QStringLiteral("Wrist"), QStringLiteral("Fingers"),
                                     QStringLiteral("Trunk"), QStringLiteral("Hip"),
                                     QStringLiteral("Knee"), QStringLiteral("Ankle")}));
        QCOMPARE(loaded.desiredPartId, std::optional<qint64>(1));
        QCOMPARE(loaded.country, std::optional<QString>(QStringLiteral("japan")));
        QCOMPARE(loaded.birthday, std::optional<QDate>(QDate(1952, 6, 14)));
        // Once a birthday is set, the label shows it in ISO form.
        QCOMPARE(loaded.profileSelectLabel(), QStringLiteral("1952-06-14"));
        QCOMPARE(loaded.isEpilepsy, false);
        QCOMPARE(loaded.fullNameController->text(), QStringLiteral("Tanaka Ken"));
        QCOMPARE(loaded.fullNameKanaController->text(), QStringLiteral("タナカ ケン"));
        QCOMPARE(loaded.diseaseNameController->text(), QStringLiteral("Cerebral infarction"));

        notifier->setBirthday(QDate(2001, 4, 9));
        notifier->setDesiredPart(5);
        notifier->setIsEpilepsy(true);
        notifier->state().diseaseNameController->setText(QStringLiteral("Stroke"));
        // updateProfile validates, sends PUT /v1/users/me and then reloads the user.
        TestSupport::runTask(notifier->updateProfile());

        const auto saves = profileSaves();
        QCOMPARE(saves.size(), 1);
        // The body is compared as dumped text, so key order counts: full_name, full_name_kana,
        // country, birthday, is_epilepsy, disease_name, desired_part. The names are still the
        // loaded ones, and the birthday is sent as yyyy-MM-dd.
        QCOMPARE(QString::fromStdString(saves.first().json().dump()),
                 QStringLiteral("{\"full_name\":\"Tanaka Ken\",\"full_name_kana\":\"タナカ ケン\","
                                "\"country\":\"japan\",\"birthday\":\"2001-04-09\","
                                "\"is_epilepsy\":true,\"disease_name\":\"Stroke\","
                                "\"desired_part\":5}"));
        // The save is followed by a reload of what the service now holds.
        QCOMPARE(notifier->state().birthday, std::optional<QDate>(QDate(2001, 4, 9)));
        QCOMPARE(notifier->state().desiredPartId, std::optional<qint64>(5));
        QCOMPARE(notifier->state().isEpilepsy, true);
        // The save passed validation, so no messages remain after the reload.
        QVERIFY(notifier->state().validationErrors.isEmpty());
    }

    void emptyPlayerFormSendsNothing() {
        env_->storeLogin(int(kEmptyPlayer));
        auto notifier = playerProfile();
        TestSupport::runTask(notifier->sync());
        QCOMPARE(notifier->state().user->id, kEmptyPlayer);
        // The stored profile has no birthday, so the placeholder stays after the load.
        QCOMPARE(notifier->state().profileSelectLabel(), QStringLiteral("選択"));
        // Unlike the facility notifier, the player notifier's updateProfile returns normally when
        // validation fails. The six messages are its only result, and no request is sent.
        TestSupport::runTask(notifier->updateProfile());
        QCOMPARE(notifier->state().validationErrors, allPlayerMessages());
        QVERIFY(profileSaves().isEmpty());
    }

    void facilityValidation_data() {
        QTest::addColumn<FacilityInputs>("inputs");
        QTest::addColumn<Messages>("messages");
        QTest::newRow("nothing entered") << FacilityInputs{} << allFacilityMessages();

        // Copies the valid input and applies one change, so each row fails on at most the field it
        // touches.
        const auto with = [](auto change) {
            FacilityInputs inputs = validFacilityInputs();
            change(inputs);
            return inputs;
        };
        const Messages therapist{{QStringLiteral("num_of_therapist"), number("Therapist")}};
        const Messages capacity{{QStringLiteral("user_capacity"), number("User Capacity")}};
        const Messages website{{QStringLiteral("website"), required("URL")}};
        const Messages formats{{QStringLiteral("service_format"), required("Service Format")}};
        // Counts must be plain decimal integers: a trailing letter, a fraction and a hex prefix
        // each fail.
        QTest::newRow("therapists 3a")
            << with([](FacilityInputs& i) { i.therapists = QStringLiteral("3a"); }) << therapist;
        QTest::newRow("therapists 1.5")
            << with([](FacilityInputs& i) { i.therapists = QStringLiteral("1.5"); }) << therapist;
        QTest::newRow("therapists in hex")
            << with([](FacilityInputs& i) { i.therapists = QStringLiteral("0x10"); }) << therapist;
        QTest::newRow("capacity empty")
            << with([](FacilityInputs& i) { i.capacity = QString(); }) << capacity;
        // "1 2" fails while the last row's " 12 " passes: spaces around the number are allowed,
        // but spaces inside it are not.
        QTest::newRow("capacity two numbers")
            << with([](FacilityInputs& i) { i.capacity = QStringLiteral("1 2"); }) << capacity;
        // The website must parse as a URL: a space in the host or a non-numeric port fails it.
        QTest::newRow("website with a space")
            << with([](FacilityInputs& i) { i.website = QStringLiteral("http://a b.example"); })
            << website;
        QTest::newRow("website with a bad port")
            << with([](FacilityInputs& i) { i.website = QStringLiteral("http://a.example:x/"); })
            << website;
        QTest::newRow("no service format")
            << with([](FacilityInputs& i) { i.formats = {}; }) << formats;
        // The passing row: a corporation of one space counts as entered, "+7" and " 12 " parse as
        // 7 and 12 (sent that way in the save body further down), and a host with no scheme is
        // accepted.
        QTest::newRow("texts of spaces, signed and padded numbers, a bare host")
            << with([](FacilityInputs& i) {
                   i.corporation = QStringLiteral(" ");
                   i.therapists = QStringLiteral("+7");
                   i.capacity = QStringLiteral(" 12 ");
                   i.website = QStringLiteral("sakura-rehab.example");
               })
            << Messages();
    }
    void facilityValidation() {
        QFETCH(FacilityInputs, inputs);
        QFETCH(Messages, messages);
        // A login is stored so that the passing row's requests go out as the facility account.
        env_->storeLogin(int(kFacilityAccount));
        // The reader returns a session whose workplace is 10, so a save goes to the path
        // facilitySaves reads.
        auto notifier = facilityProfile([] { return facilitySession(); });
        type(*notifier, inputs);

        // An empty expectation marks valid input. That row checks that a facility save is sent,
        // instead of looking for messages.
        if (messages.isEmpty()) {
            TestSupport::runTask(notifier->updateProfile());
            QVERIFY(notifier->state().validationErrors.isEmpty());
            QCOMPARE(facilitySaves().size(), 1);
            return;
        }
        // On invalid input, updateProfile throws ValidationException with the generic message, and
        // the per-field messages stay in the state.
        QCOMPARE(failureMessage<ValidationException>(notifier->updateProfile()),
                 QStringLiteral("Invalid request."));
        QCOMPARE(notifier->state().validationErrors, messages);
        // Neither save is sent, so validation runs before any request.
        QVERIFY(profileSaves().isEmpty());
        QVERIFY(facilitySaves().isEmpty());
    }

    void serviceFormatOrder_data() {
        QTest::addColumn<QList<qint64>>("start");
        QTest::addColumn<QList<qint64>>("checks"); // positive: add, negative: remove
        QTest::addColumn<QList<qint64>>("result");
        // publications counts the changed signals the checks emit; a check that leaves the list as
        // it was emits none.
        QTest::addColumn<int>("publications");
        QTest::newRow("3 then 1") << QList<qint64>{} << QList<qint64>{3, 1} << QList<qint64>{3, 1}
                                  << 2;
        // Checking a format that is already present moves it to the end: {3, 1} plus 3 gives {1,
        // 3}, with one publication.
        QTest::newRow("checked again moves to the end")
            << QList<qint64>{3, 1} << QList<qint64>{3} << QList<qint64>{1, 3} << 1;
        // Checking the format that is already last gives the same list, so nothing is published.
        QTest::newRow("last again changes nothing")
            << QList<qint64>{4, 8} << QList<qint64>{8} << QList<qint64>{4, 8} << 0;
        QTest::newRow("unchecking keeps the others' order")
            << QList<qint64>{4, 8, 2} << QList<qint64>{-8} << QList<qint64>{4, 2} << 1;
        // Removing a format that is not in the list changes nothing and publishes nothing.
        QTest::newRow("unchecking what is not there")
            << QList<qint64>{4} << QList<qint64>{-5} << QList<qint64>{4} << 0;
    }
    void serviceFormatOrder() {
        QFETCH(QList<qint64>, start);
        QFETCH(QList<qint64>, checks);
        QFETCH(QList<qint64>, result);
        QFETCH(int, publications);
        // An empty session reader is enough here, because the formats come from fill.
        auto notifier = facilityProfile({});
        Facility saved;
        saved.serviceFormats = start;
        // fill loads the form from a facility and a user; only the facility's formats matter to
        // this test.
        notifier->fill(saved, User{});
        QCOMPARE(notifier->state().serviceFormats, start);

        // The spy starts after fill, so only changes from the checks are counted.
        QSignalSpy published(notifier.get(), &StateNotifierBase::changed);
        for (const qint64 check : checks) {
            // A positive value checks that format; a negative one unchecks its absolute value.
            if (check > 0)
                notifier->addServiceFormat(check);
            else
                notifier->removeServiceFormat(-check);
        }
        QCOMPARE(notifier->state().serviceFormats, result);
        QCOMPARE(published.size(), publications);
    }

    // The login session fills the form; a save sends exact bodies and refills it from the
    // service; messages and buffers outlive a refill.
    void facilityFilledSavedAndRefilled() {
        QVERIFY(loadFacilitySession());
        LoginUserNotifier& session = Providers::instance().loginUserNotifier();
        FacilityProfileStateNotifier& facility = Providers::instance().facilityProfileNotifier();
        // A copy of the state that holds the same buffer pointers. Later checks compare pointers
        // to see whether a refill reused the buffers or replaced them.
        const FacilityProfileState filled = facility.state();
        QCOMPARE(filled.corporationNameController->text(),
                 QStringLiteral("Midori Welfare Corporation"));
        QCOMPARE(filled.facilityNameController->text(),
                 QStringLiteral("Sakura Day Rehabilitation Center"));
        QCOMPARE(filled.numOfTherapistController->text(), QStringLiteral("6"));
        QCOMPARE(filled.userCapacityController->text(), QStringLiteral("40"));
        QCOMPARE(filled.websiteController->text(), QStringLiteral("https://sakura-rehab.example"));
        QCOMPARE(filled.phoneNumberController->text(), QStringLiteral("03-1234-5678"));
        // "Sato Haruka": the family name comes first.
        QCOMPARE(filled.lastNameController->text(), QStringLiteral("Sato"));
        QCOMPARE(filled.firstNameController->text(), QStringLiteral("Haruka"));
        // The formats come back in the order stored by the service.
        QCOMPARE(filled.serviceFormats, (QList<qint64>{4, 8}));

        // A failed save leaves its messages through the next refill.
        filled.numOfTherapistController->setText(QStringLiteral("3a"));
        // "3a" fails validation, so the save throws before any request.
        QCOMPARE(failureMessage<ValidationException>(facility.updateProfile()),
                 QStringLiteral("Invalid request."));
        // A session sync refills the form from the service.
        TestSupport::runTask(session.sync());
        // After the refill the pointer is the same, so the refill writes into the existing buffers
        // rather than replacing them.
        QCOMPARE(facility.state().numOfTherapistController, filled.numOfTherapistController);
        // The typed "3a" is overwritten with the stored value, while the message of the failed
        // save survives the refill.
        QCOMPARE(filled.numOfTherapistController->text(), QStringLiteral("6"));
        QCOMPARE(facility.state().validationErrors,
                 (Messages{{QStringLiteral("num_of_therapist"), number("Therapist")}}));

        // Valid input that still needs normalising: padded and signed counts, and a website
        // without a scheme.
        type(facility,
             FacilityInputs{QStringLiteral("Aoba Corp."), QStringLiteral("Aoba House"),
                            QStringLiteral(" 12 "), QStringLiteral("+7"), QStringLiteral("045-000"),
                            QStringLiteral("aoba-house.example"), QStringLiteral("Mei"),
                            QStringLiteral("Kato"), QList<qint64>{3, 1}});
        // The number of session loads before the save, so the wait below can tell that the save
        // started a new load.
        const int sessionLoads = int(sent("GET", QStringLiteral("/v1/users/me")).size());
        TestSupport::runTask(facility.updateProfile());
        QVERIFY(facility.state().validationErrors.isEmpty());

        QCOMPARE(profileSaves().size(), 1);
        // The facility save also saves the contact person as the user's profile: full_name is the
        // last name, a space, then the first name, and every player-only field is null or false.
        QCOMPARE(QString::fromStdString(profileSaves().first().json().dump()),
                 QStringLiteral("{\"full_name\":\"Kato Mei\",\"full_name_kana\":null,"
                                "\"country\":null,\"birthday\":null,\"is_epilepsy\":false,"
                                "\"disease_name\":null,\"desired_part\":null}"));
        QCOMPARE(facilitySaves().size(), 1);
        // The facility body: formats in check order, counts sent as numbers once the padding and
        // the sign are dropped, and the website exactly as typed.
        QCOMPARE(QString::fromStdString(facilitySaves().first().json().dump()),
                 QStringLiteral("{\"name\":\"Aoba House\",\"organization\":\"Aoba Corp.\","
                                "\"service_formats\":[3,1],\"num_of_therapist\":7,"
                                "\"user_capacity\":12,\"website\":\"aoba-house.example\","
                                "\"phone_number\":\"045-000\"}"));

        // The session's sync started by the save refills the same buffers from the service.
        QTRY_VERIFY(sent("GET", QStringLiteral("/v1/users/me")).size() > sessionLoads);
        // The refill is asynchronous, so QTRY waits for the saved values to come back from the
        // service.
        QTRY_COMPARE(facility.state().lastNameController->text(), QStringLiteral("Kato"));
        QTRY_COMPARE(facility.state().userCapacityController->text(), QStringLiteral("12"));
        // The refill that follows a save also reuses the buffer copied before the failed save.
        QCOMPARE(facility.state().userCapacityController, filled.userCapacityController);
        QCOMPARE(facility.state().serviceFormats, (QList<qint64>{3, 1}));
        // Nothing failed in the background during the save or the refill.
        QVERIFY(unhandled_.isEmpty());
    }

    // A player switched in: the facility form is emptied, the player profile follows the token,
    // and a facility save does nothing.
    void playerSwitchedInResetsFacilityProfile() {
        QVERIFY(loadFacilitySession());
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        FacilityProfileStateNotifier& facility = providers.facilityProfileNotifier();
        // The id of the user held by the container's player profile, or -1 while none is loaded.
        const auto profileUser = [&] {
            const UserPtr& user = providers.profileNotifier().state().user;
            return user ? user->id : qint64(-1);
        };
        // With the facility session loaded, the player profile follows the facility account.
        QTRY_COMPARE(profileUser(), kFacilityAccount);
        const FacilityProfileState before = facility.state();
        // Clearing the first name makes the save fail and leave messages, which the reset must
        // then drop.
        before.firstNameController->setText(QString());
        QVERIFY_THROWS_EXCEPTION(ValidationException,
                                 TestSupport::runTask(facility.updateProfile()));
        QVERIFY(!facility.state().validationErrors.isEmpty());

        TestSupport::runTask(session.switchUser(kPlayer));
        QTRY_COMPARE(profileUser(), kPlayer);
        // The reset installs new buffers, so the wait is on the pointer changing rather than on
        // the text.
        QTRY_VERIFY(facility.state().corporationNameController != before.corporationNameController);
        const FacilityProfileState& reset = facility.state();
        // All eight buffers exist after the reset, and each is empty.
        for (const TextBufferPtr& buffer :
             {reset.facilityNameController, reset.corporationNameController,
              reset.userCapacityController, reset.numOfTherapistController,
              reset.phoneNumberController, reset.websiteController, reset.firstNameController,
              reset.lastNameController}) {
            QVERIFY(buffer);
            QCOMPARE(buffer->text(), QString());
        }
        QVERIFY(reset.serviceFormats.isEmpty());
        QVERIFY(reset.validationErrors.isEmpty());
        // The old buffers keep what they had: nothing was written into them.
        QCOMPARE(before.corporationNameController->text(),
                 QStringLiteral("Midori Welfare Corporation"));

        // With a player switched in, saving valid input returns without error, sends nothing and
        // leaves no messages.
        type(facility, validFacilityInputs());
        TestSupport::runTask(facility.updateProfile());
        QVERIFY(profileSaves().isEmpty());
        QVERIFY(facilitySaves().isEmpty());
        QVERIFY(facility.state().validationErrors.isEmpty());
        // On failure, the message describes the first unhandled exception through Async::describe.
        QVERIFY2(unhandled_.isEmpty(),
                 unhandled_.isEmpty() ? "" : qPrintable(Async::describe(unhandled_.first())));
    }

    // Each loaded account reloads the player profile once, after the session has its user.
    void sessionReloadsProfileOncePerLoad() {
        QVERIFY(loadFacilitySession());
        Providers& providers = Providers::instance();
        LoginUserNotifier& session = providers.loginUserNotifier();
        QTRY_VERIFY(providers.profileNotifier().state().user);
        // The login has loaded the user twice by the time the profile has its user; the counts
        // below grow from this.
        QCOMPARE(sent("GET", QStringLiteral("/v1/users/me")).size(), 2);
        // The profile's injury-site choices and the catalogue's criteria: one request each.
        QTRY_COMPARE(sent("GET", QStringLiteral("/v1/body-parts")).size(), 2);

        // One more session sync.
        TestSupport::runTask(session.sync());
        // The sync adds one body-part request for each of the two consumers, just as the login
        // did.
        QTRY_COMPARE(sent("GET", QStringLiteral("/v1/body-parts")).size(), 4);
        // Waiting 200 ms and counting again shows that no late duplicate request arrives.
        QTest::qWait(200);
        QCOMPARE(sent("GET", QStringLiteral("/v1/body-parts")).size(), 4);
        // The user loads double from two to four, so each sync loads the user twice.
        QCOMPARE(sent("GET", QStringLiteral("/v1/users/me")).size(), 4);
        QVERIFY(unhandled_.isEmpty());
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because a Q_OBJECT class is declared in this source file.
QTEST_MAIN(ProfileNotifierTest)
#include "profile_notifier_test.moc"
