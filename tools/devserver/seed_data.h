#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The demo platform's data at the start of a run: one facility account with its players, the
// catalogue, the notices and one launcher release. Read from seed.json (compiled in) or another
// file of the same shape.
class SeedData {
public:
    struct Plan {
        int id = 0;
        bool premium = false;
    };
    struct Sensor {
        int id = 0;
        QString name;
        bool hasIcon = true;
    };
    struct Move {
        int id = 0;
        QString name;
        QString nameJa;
        // "icons" in the seed: 0 (none), 1 (icon_url_a), 2 (both) or "b" (icon_url_b alone).
        bool hasIconA = true;
        bool hasIconB = false;
    };
    struct BodyPart {
        int id = 0;
        QString name;
        QString nameJa;
        bool hasIcon = true;
    };
    struct StaffRole {
        std::optional<QString> credit;
        std::optional<QString> graphic;
        std::optional<QString> program;
        std::optional<QString> planning;
        std::optional<QString> sound;
    };
    struct Game {
        // Where the package puts the program: at the top level (what the launcher finds), only a
        // "UnityCrashHandler64.exe" there, or the program in a sub-folder.
        enum class Layout { Standard, CrashHandlerOnly, ProgramInFolder };

        int id = 0;
        QString name;
        QString text;
        QString version;
        int exitCode = 0;
        bool hasLogo = true;
        bool crashHandler = false; // the package also holds a "UnityCrashHandler64.exe"
        Layout layout = Layout::Standard;
        qint64 packageSize = 0; // > 0: a streamed package whose payload has this many bytes
        QList<int> sensorIds;
        QList<int> moveIds;
        QList<int> bodyPartIds;
        QList<int> planIds;
        StaffRole staffRole;

        // The program's file name.
        QString executableName() const { return name + QStringLiteral(".exe"); }
        // The program's path inside the package; empty when the package holds none.
        QString programPath() const;

        static std::optional<Layout> layoutFromName(const QString& name);
    };
    struct Facility {
        int id = 0;
        QString name;
        QString organization;
        QList<int> serviceFormats;
        int numOfTherapist = 0;
        int userCapacity = 0;
        std::optional<QString> website;
        std::optional<QString> phoneNumber;
    };
    struct User {
        int id = 0;
        std::optional<QString> name;
        QString email;
        std::optional<QString> fullName;
        std::optional<QString> fullNameKana;
        std::optional<QString> country;
        std::optional<QString> birthday;
        std::optional<bool> isEpilepsy;
        std::optional<QString> diseaseName;
        std::optional<int> desiredBodyPartId;
        std::optional<int> planId;
        QList<int> favoriteGameIds;
    };
    struct Notice {
        int id = 0;
        QString title;
        QString text;
        bool important = false;
        bool read = false; // read by every account at the start
    };
    struct Release {
        int id = 0;
        QString version;
    };

    // The seed.json of the source tree, compiled in.
    static SeedData builtIn();
    // Both throw std::runtime_error naming the file or the offending key.
    static SeedData fromFile(const QString& path);
    static SeedData fromJson(const QByteArray& json);

    const Game* game(int id) const;
    const Plan* plan(int id) const;
    const BodyPart* bodyPart(int id) const;
    const Move* move(int id) const;
    const Sensor* sensor(int id) const;
    const User* player(int id) const;
    // The first premium plan, if the seed has one.
    const Plan* premiumPlan() const;

    QString facilityPassword;
    User facilityUser;
    Facility facility;
    QList<User> players;
    QList<Plan> plans;
    QList<Sensor> sensors;
    QList<Move> moves;
    QList<BodyPart> bodyParts;
    QList<Game> games;
    QList<Notice> notices;
    std::optional<Release> release;
};
