#include "app/BlockGridModel.h"

#include "rounding/NumericText.h"
#include "xlsx/CellAddress.h"

#include <algorithm>

namespace quill {

namespace {

// Room to mark cells past the used range, as on an empty part of a sheet.
constexpr std::int64_t kSpareRows = 100;
constexpr std::int64_t kSpareColumns = 26;

} // namespace

BlockGridModel::BlockGridModel(std::shared_ptr<host::Worksheet> sheet, numfmt::NumberLocale locale, QObject* parent)
    : QAbstractTableModel(parent)
    , m_sheet(std::move(sheet))
    , m_locale(std::move(locale))
{
    std::int64_t lastRow = 1;
    std::int64_t lastColumn = 1;
    try {
        const std::shared_ptr<host::Range> used = m_sheet->usedRange();
        lastRow = used->row() + used->rowsCount() - 1;
        lastColumn = used->column() + used->columnsCount() - 1;
    } catch (const std::exception&) {
        // A sheet whose extent cannot be read still shows an empty grid to mark in.
    }
    m_rows = static_cast<int>(std::min<std::int64_t>(lastRow + kSpareRows, xlsx::kMaxRows));
    m_columns = static_cast<int>(std::min<std::int64_t>(lastColumn + kSpareColumns, xlsx::kMaxColumns));
}

void BlockGridModel::reach(std::int64_t row, std::int64_t column)
{
    const int rows = static_cast<int>(std::clamp<std::int64_t>(row, 1, xlsx::kMaxRows));
    const int columns = static_cast<int>(std::clamp<std::int64_t>(column, 1, xlsx::kMaxColumns));
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    }
}

int BlockGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int BlockGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant BlockGridModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::TextAlignmentRole) || !index.isValid())
        return {};
    std::string text;
    try {
        text = m_sheet->cellText(index.row() + 1, index.column() + 1);
    } catch (const std::exception&) {
        return {}; // a cell that cannot be read shows nothing rather than stopping the dialog
    }
    if (role == Qt::TextAlignmentRole) // numbers to the right, as a spreadsheet shows them
        return QVariant::fromValue(Qt::AlignVCenter | (IsNumeric(text, m_locale) ? Qt::AlignRight : Qt::AlignLeft));
    return QString::fromStdString(text);
}

QVariant BlockGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return QString::fromStdString(xlsx::columnName(section + 1));
    return section + 1;
}

} // namespace quill
