#pragma once

#include "data/api/services/game_service.h"
#include "domain/repository/game_repository.h"

class GameRepositoryImpl : public GameRepository {
public:
    // On a new client from ApiClientCreator::create().
    GameRepositoryImpl();
    explicit GameRepositoryImpl(std::shared_ptr<GameService> service);

    QCoro::Task<QList<Game>> search(QList<qint64> bodyPartIds, QList<qint64> moveIds,
                                    std::optional<bool> onlyFavorite,
                                    QList<qint64> sensorIds) override;
    void favorite(qint64 gameId, bool isFavorite) override;

    // The search query, in the order the service expects: sensors, moves, body parts, favourites.
    static Json searchQuery(const QList<qint64>& bodyPartIds, const QList<qint64>& moveIds,
                            std::optional<bool> onlyFavorite, const QList<qint64>& sensorIds);

private:
    std::shared_ptr<GameService> service_;
};
