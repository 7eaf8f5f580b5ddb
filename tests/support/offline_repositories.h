#pragma once

#include "domain/repository/body_part_repository.h"
#include "domain/repository/game_repository.h"
#include "domain/repository/information_repository.h"
#include "domain/repository/move_repository.h"
#include "domain/repository/sensor_repository.h"
#include "providers.h"

#include <memory>

// What the account's reload asks the platform service for, answered with nothing, for widget tests
// without a platform service: the profile form's injury-site choices, the game catalogue and the
// notices.
namespace TestSupport {
class EmptyBodyPartRepository : public BodyPartRepository {
public:
    QCoro::Task<QList<BodyPartPtr>> list() override { co_return QList<BodyPartPtr>(); }
};

class EmptySensorRepository : public SensorRepository {
public:
    QCoro::Task<QList<Sensor>> list() override { co_return QList<Sensor>(); }
};

class EmptyMoveRepository : public MoveRepository {
public:
    QCoro::Task<QList<Move>> list() override { co_return QList<Move>(); }
};

class EmptyGameRepository : public GameRepository {
public:
    QCoro::Task<QList<Game>> search(QList<qint64>, QList<qint64>, std::optional<bool>,
                                    QList<qint64>) override {
        co_return QList<Game>();
    }
    void favorite(qint64, bool) override {}
};

class EmptyInformationRepository : public InformationRepository {
public:
    QCoro::Task<QList<Information>> list() override { co_return QList<Information>(); }
    QCoro::Task<void> read(qint64) override { co_return; }
};

// Puts the empty repositories in place before their first request.
inline void useOfflineRepositories(Providers& providers) {
    providers.setBodyPartRepository(std::make_shared<EmptyBodyPartRepository>());
    providers.setSensorRepository(std::make_shared<EmptySensorRepository>());
    providers.setMoveRepository(std::make_shared<EmptyMoveRepository>());
    providers.setGameRepository(std::make_shared<EmptyGameRepository>());
    providers.setInformationRepository(std::make_shared<EmptyInformationRepository>());
}
} // namespace TestSupport
