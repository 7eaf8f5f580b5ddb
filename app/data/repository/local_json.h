#pragma once

#include "data/app_storage.h"
#include "domain/exception/type_failure.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Records kept as JSON text under one settings-store key each.
namespace LocalJson {

// The record in `stored`, the text kept under `key`; a text that is not JSON is a TypeFailure.
template <typename Record> Record parse(const QString& key, const QString& stored) {
    const nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(stored.toStdString(), nullptr, false);
    if (json.is_discarded())
        throw TypeFailure(u"The stored entry " + key + u" is not JSON");
    return Record::fromJson(json);
}

// The record stored under `key`, or none; a text that is not JSON is a TypeFailure.
template <typename Record> QCoro::Task<std::optional<Record>> read(QString key) {
    const std::optional<QString> stored = co_await AppStorage::read(key);
    if (!stored)
        co_return std::nullopt;
    co_return parse<Record>(key, *stored);
}

template <typename Record> QCoro::Task<void> write(QString key, Record record) {
    co_await AppStorage::write(key, QString::fromStdString(record.toJson().dump()));
}

} // namespace LocalJson
