/*
 * Shows the session's exchanges as a live table that can be filtered by command and paused. The
 * history keeps only the latest records, so the model tracks its rows by running number, and Sync
 * turns what the history dropped and gained into row removals and insertions. A proxy filters the
 * model for the table. Refresh drives Sync unless the view is paused, and resuming catches up in
 * one step.
 */
#include "trends/ExchangeMonitor.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "session/SessionHistory.h"
#include "trends/SessionCsv.h"

ExchangeModel::ExchangeModel(const SessionHistory& history, QObject* parent)
    : QAbstractTableModel(parent), history_(history) {}

// Rows stand for the exchange numbers from first_ up to, not including, end_. With 0 to 100 shown,
// 130 added and 100 held, `kept` is 30: rows 0 to 29 go, then rows 70 to 99 are inserted. Removal
// comes first, so the insert positions count from the new first row.
void ExchangeModel::Sync() {
    const std::size_t added = history_.ExchangesAdded();
    const std::size_t kept = added - history_.Exchanges().Size();
    if (kept > first_) {
        // No more than the rows the view knows of can be removed, even if the history has since
        // moved past all of them.
        const std::size_t gone = std::min(kept, end_) - first_;
        if (gone > 0) {
            beginRemoveRows({}, 0, int(gone) - 1);
            first_ += gone;
            endRemoveRows();
        }
        // Skips numbers that came and went between two calls and so were never rows: with 0 to 100
        // shown and `kept` at 200, both ends move to 200 before the insertion.
        first_ = kept;
        end_ = std::max(end_, first_);
    }
    if (added > end_) {
        beginInsertRows({}, int(end_ - first_), int(added - first_) - 1);
        end_ = added;
        endInsertRows();
    }
}

// The file keeps the command's name beside the code; a person reads what the command does.
QString CommandShown(std::uint8_t code) { return SessionCsv::CodeWith(code, CommandLabel(code)); }

int ExchangeModel::rowCount(const QModelIndex& parent) const {
    // Counted from what Sync announced, not from the history, which may have grown already; the
    // view must not see a count change outside the begin and end calls.
    return parent.isValid() ? 0 : int(end_ - first_);
}

int ExchangeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExchangeModel::data(const QModelIndex& index, int role) const {
    const std::size_t number = first_ + std::size_t(index.row());
    // Worked out afresh, because the history may have moved on since first_ was set; the record's
    // place in it is its number less this one.
    const std::size_t kept = history_.ExchangesAdded() - history_.Exchanges().Size();
    // Forgotten by the history since the last Sync, as happens while the view is paused.
    if (number < kept || number >= history_.ExchangesAdded()) return {};
    const ExchangeRecord& record = history_.Exchanges()[number - kept];
    if (role == Qt::DisplayRole) {
        if (index.column() == Time) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.at.time_since_epoch()).count();
            return QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("HH:mm:ss.zzz"));
        }
        // An exchange without a recognised command falls through to the text the CSV row has for
        // it.
        if (index.column() == CommandColumn && record.command) return CommandShown(CodeOf(*record.command));
        return SessionCsv::ExchangeRow(record).value(index.column());
    }
    if (role == Qt::ForegroundRole && index.column() == Outcome && record.outcome != ExchangeOutcome::Accepted)
        return QColor(0xc0, 0x30, 0x20);
    if (role == Qt::TextAlignmentRole && index.column() == RoundTrip)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ExchangeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In the order of the model's columns, which also index the fields of SessionCsv::ExchangeRow;
    // a new column has to be placed alike in all of them.
    static const char* const titles[] = {"Час", "Команда", "Заявка", "Отговор", "ms", "Резултат"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

ExchangeMonitor::ExchangeMonitor(const SessionHistory& history, QWidget* parent)
    : QWidget(parent), Model(new ExchangeModel(history, this)), Filtered(new QSortFilterProxyModel(this)) {
    Filtered->setSourceModel(Model);
    // The filter matches the displayed text, so the entries of CommandFilter must be made by
    // CommandShown, just as data() makes the cells.
    Filtered->setFilterKeyColumn(ExchangeModel::CommandColumn);

    Table = new QTableView(this);
    Table->setObjectName("Exchanges");
    Table->setModel(Filtered);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setWordWrap(false);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(true);
    // Each column as wide as the longest text it shows (for the bytes, one frame), so that at the
    // window's first size the result, last and stretched, is not cut either.
    const QFontMetrics metrics = Table->fontMetrics();
    const int padding = 2 * metrics.horizontalAdvance(QLatin1Char('0'));
    // Only ever widens a column, so rows can be tried in any order; a field the row lacks counts
    // as empty and needs no more than the padding.
    const auto fit = [&](const QStringList& row) {
        for (int column = 0; column < ExchangeModel::ColumnCount; ++column)
            Table->setColumnWidth(column, std::max(Table->columnWidth(column), metrics.horizontalAdvance(row.value(column)) + padding));
    };
    // Starts from nothing, or the default widths would act as a minimum.
    for (int column = 0; column < ExchangeModel::ColumnCount; ++column) Table->setColumnWidth(column, 0);
    const Frame request = BuildRequest(Command::ReadVoltage, 0), reply = BuildReply(CodeOf(Command::ReadVoltage), 0x88, 0x88);
    ExchangeRecord sample{WallClock::time_point{}, {}, Bytes(request.begin(), request.end()),
                          Bytes(reply.begin(), reply.end()), 99999.9, ExchangeOutcome::Accepted};
    for (const ExchangeOutcome outcome : ExchangeOutcomes) {
        sample.outcome = outcome;
        QStringList row = SessionCsv::ExchangeRow(sample);
        // Measured in the form data() shows, which is not taken from the CSV row.
        row[ExchangeModel::Time] = QStringLiteral("00:00:00.000");
        fit(row);
    }
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 0; code < 256; ++code)
        if (!CommandName(std::uint8_t(code)).empty()) fit({{}, CommandShown(std::uint8_t(code))});

    CommandFilter = new QComboBox(this);
    CommandFilter->setObjectName("CommandFilter");
    // The empty data marks the entry that lifts the filter; the others carry the text to match.
    CommandFilter->addItem(QStringLiteral("Всички команди"), QString());
    for (int code = 0; code < 256; ++code) {
        if (CommandName(std::uint8_t(code)).empty()) continue;
        const QString text = CommandShown(std::uint8_t(code));
        CommandFilter->addItem(text, text);
    }
    // Connected after the list is filled, so adding the first entry, which makes it current, does
    // not run this.
    connect(CommandFilter, &QComboBox::currentIndexChanged, this, [this] {
        const QString text = CommandFilter->currentData().toString();
        // Anchored and escaped, so the whole cell must match and brackets or dots in a label stand
        // for themselves.
        Filtered->setFilterRegularExpression(
            text.isEmpty() ? QString() : QStringLiteral("^%1$").arg(QRegularExpression::escape(text)));
        Table->scrollToBottom();
    });

    PauseButton = new QPushButton(QStringLiteral("Пауза"), this);
    PauseButton->setObjectName("Pause");
    connect(PauseButton, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
    SaveButton = new QPushButton(QStringLiteral("Запис CSV"), this);
    SaveButton->setObjectName("SaveExchanges");

    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("Команда:"), this));
    tools->addWidget(CommandFilter);
    tools->addWidget(PauseButton);
    tools->addStretch();
    tools->addWidget(SaveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(Table, 1);
}

void ExchangeMonitor::SetPaused(bool paused) {
    // Set before Refresh, which does nothing while this is true. The button names what the next
    // click will do.
    paused_ = paused;
    PauseButton->setText(paused ? QStringLiteral("Продължи") : QStringLiteral("Пауза"));
    if (!paused) Refresh();
}

void ExchangeMonitor::Refresh() {
    if (paused_) return;
    QScrollBar* scroll = Table->verticalScrollBar();
    // Has to be read before Sync, since new rows raise the maximum and the view would no longer
    // count as being at the bottom. A reader who has scrolled up is not pulled down.
    const bool atBottom = scroll->value() >= scroll->maximum();
    Model->Sync();
    if (atBottom) Table->scrollToBottom();
}
