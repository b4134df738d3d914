#include "trends/SessionCsv.h"

#include <QDateTime>
#include <cstdio>

#include "common/Readouts.h"
#include "common/WholeFile.h"
#include "session/SessionHistory.h"

namespace SessionCsv {

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QString Decimal(int hundredths) {
    return QString::number(hundredths / 100.0, 'f', 2);
}

template <class Rows> QByteArray Document(const QStringList& header, Rows&& rows) {
    QByteArray bytes = ByteOrderMark + Line(header);
    rows(bytes);
    return bytes;
}

} // namespace

QString Field(const QString& text) {
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quoted) return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QByteArray Line(const QStringList& fields) {
    QStringList escaped;
    for (const QString& field : fields) escaped << Field(field);
    return escaped.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QString IsoTime(WallClock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString CommandText(std::uint8_t code) {
    const auto name = CommandName(code);
    return QStringLiteral("0x%1 %2")
        .arg(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper())
        .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))
        .trimmed();
}

QString Hex(std::span<const std::uint8_t> bytes) {
    QStringList parts;
    for (std::uint8_t byte : bytes) parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

QStringList ReadingsHeader() {
    return {QStringLiteral("време"), QStringLiteral("режим"), QStringLiteral("режим текст"),
            QStringLiteral("напрежение V"), QStringLiteral("температура °C"), QStringLiteral("байтове"),
            QStringLiteral("събитие")};
}

QStringList ExchangesHeader() {
    return {QStringLiteral("време"), QStringLiteral("команда"), QStringLiteral("заявка"),
            QStringLiteral("отговор"), QStringLiteral("ms"), QStringLiteral("резултат")};
}

QStringList ExchangeRow(const ExchangeRecord& record) {
    return {IsoTime(record.at),
            record.command ? CommandText(CodeOf(*record.command)) : QString(),
            Hex(record.request),
            Hex(record.reply),
            record.roundTripMs ? QString::number(*record.roundTripMs, 'f', 1) : QString(),
            QString::fromUtf8(OutcomeText(record.outcome))};
}

QStringList ReadingRows::Row(const Reading& reading) {
    switch (reading.quantity) {
    case Command::QueryMode: mode_ = reading.raw; break;
    case Command::ReadVoltage: voltage_ = reading.raw; break;
    default: temperature_ = reading.raw; break;
    }
    QStringList row{IsoTime(reading.at)};
    row << (mode_ ? QString::number(*mode_) : QString())
        << (mode_ ? Readouts::ModeName(*mode_) : QString())
        << (voltage_ ? Decimal(Readouts::VoltageHundredths(*voltage_)) : QString())
        << (temperature_ ? QString::number(Readouts::TemperatureCelsius(*temperature_)) : QString())
        << Hex(reading.reply) << QString();
    return row;
}

QStringList ReadingRows::Row(const Marker& marker) {
    QStringList row{IsoTime(marker.at)};
    for (int empty = 0; empty < 5; ++empty) row << QString();
    return row << QString::fromStdString(MarkerText(marker));
}

bool WriteReadings(const SessionHistory& history, const QString& fileName, QString& error) {
    const QByteArray bytes = Document(ReadingsHeader(), [&](QByteArray& into) {
        ReadingRows rows;
        // Both in time order; a marker goes before the readings of its moment.
        auto marker = history.Markers().begin();
        for (const Reading& reading : history.Readings()) {
            for (; marker != history.Markers().end() && marker->at <= reading.at; ++marker)
                into += Line(ReadingRows::Row(*marker));
            into += Line(rows.Row(reading));
        }
        for (; marker != history.Markers().end(); ++marker) into += Line(ReadingRows::Row(*marker));
    });
    return WriteWholeFile(fileName, bytes, error);
}

bool WriteExchanges(const SessionHistory& history, const QString& fileName, QString& error) {
    const QByteArray bytes = Document(ExchangesHeader(), [&](QByteArray& into) {
        for (const ExchangeRecord& record : history.Exchanges()) into += Line(ExchangeRow(record));
    });
    return WriteWholeFile(fileName, bytes, error);
}

bool Recorder::Open(const QString& fileName, QString& error) {
    file_.setFileName(fileName);
    // Unbuffered: each line is one write of its own, handed to the system at once.
    if (!file_.open(QIODevice::Append | QIODevice::Unbuffered)) {
        error = file_.errorString();
        return false;
    }
    if (file_.size() == 0) file_.write(ByteOrderMark + Line(ReadingsHeader()));
    return true;
}

void Recorder::Read(const Reading& reading) {
    Append(rows_.Row(reading));
}

void Recorder::Marked(const Marker& marker) {
    Append(ReadingRows::Row(marker));
}

void Recorder::Append(const QStringList& row) {
    if (!file_.isOpen()) return;
    const QByteArray line = Line(row);
    const bool written = file_.write(line) == line.size();
    // Said once: a full disk would otherwise say it every second.
    if (!written && !failed_)
        std::fprintf(stderr, "pyrmeld: recording to %s failed: %s\n", qUtf8Printable(file_.fileName()),
                     qUtf8Printable(file_.errorString()));
    failed_ = !written;
}

} // namespace SessionCsv
