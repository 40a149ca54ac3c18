#pragma once

#include "host/SpreadsheetHost.h"
#include "numfmt/NumberFormat.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>

namespace quill {

// One worksheet as a grid of the cells' displayed text, with column letters and
// row numbers as headers. Texts are fetched from the sheet only when the view
// asks for them, so a sheet of a million cells costs what is on screen.
class BlockGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // `locale`: the separators of the shown texts, to tell numbers from other texts.
    BlockGridModel(std::shared_ptr<host::Worksheet> sheet, numfmt::NumberLocale locale, QObject* parent = nullptr);

    const std::shared_ptr<host::Worksheet>& sheet() const { return m_sheet; }

    // Grows the grid so that the cell (row, column) lies in it (a typed reference may reach past it).
    void reach(std::int64_t row, std::int64_t column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<host::Worksheet> m_sheet;
    numfmt::NumberLocale m_locale;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace quill
