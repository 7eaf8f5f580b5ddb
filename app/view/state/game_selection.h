#pragma once

#include "domain/model/game.h"
#include "domain/model/saved_game_binary.h"
#include "view/state/game_with_saved_game_binary.h"

#include <QList>

// Games picked from a catalogue list, each with its installation record or none: a view into the
// lists of one state record, which it shares (so it stays valid on its own), built without copying
// a game. `at` makes a pair by value for code that keeps one.
class GameSelection {
public:
    GameSelection() = default;
    GameSelection(QList<Game> games, QList<SavedGameBinary> records, QList<qsizetype> gameRows,
                  QList<qsizetype> recordRows)
        : games_(std::move(games)), records_(std::move(records)), gameRows_(std::move(gameRows)),
          recordRows_(std::move(recordRows)) {}

    qsizetype size() const { return gameRows_.size(); }
    bool isEmpty() const { return gameRows_.isEmpty(); }
    const Game& game(qsizetype i) const { return games_.at(gameRows_.at(i)); }
    // Null when the game is not installed.
    const SavedGameBinary* savedGameBinary(qsizetype i) const {
        const qsizetype row = recordRows_.at(i);
        return row < 0 ? nullptr : &records_.at(row);
    }
    GameDownloadStatus downloadStatus(qsizetype i) const;
    GameWithSavedGameBinary at(qsizetype i) const;
    // The ids in order.
    QList<qint64> ids() const;

    class const_iterator {
    public:
        const_iterator(const GameSelection* selection, qsizetype i)
            : selection_(selection), i_(i) {}
        GameWithSavedGameBinary operator*() const { return selection_->at(i_); }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

    private:
        const GameSelection* selection_;
        qsizetype i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QList<Game> games_;
    QList<SavedGameBinary> records_;
    QList<qsizetype> gameRows_;
    QList<qsizetype> recordRows_;
};
