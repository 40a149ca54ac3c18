#pragma once

#include "host/SpreadsheetHost.h"
#include "numfmt/NumberFormat.h"
#include "rounding/CellReference.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace quill {

class BlockGridModel;

// The block prompt of the embedded engine: the workbook's worksheets as grids,
// one tab each, in which the user marks a rectangular block with the mouse or
// types its reference ("Sheet2!$B$2:$D$9", "B2:D9" for the sheet shown).
class BlockDialog : public QDialog {
    Q_OBJECT

public:
    // `locale`: the separators of the cells' shown texts.
    BlockDialog(const host::Workbook& workbook, const QString& prompt, const numfmt::NumberLocale& locale,
                QWidget* parent = nullptr);

    // The marked block on its worksheet, or nullptr when nothing valid is marked.
    std::shared_ptr<host::Range> block() const;

    QString referenceText() const;
    // As if the user typed the text into the reference field.
    void typeReference(const QString& text);

    QTabWidget* sheetTabs() const { return m_tabs; }
    QTableView* grid(int tab) const;

private:
    struct Marked {
        int tab = -1;
        CellReference reference;
    };

    void showSelectionOf(int tab);
    void followTypedReference();
    std::optional<Marked> resolve(const QString& text) const;
    int tabOfSheet(const std::string& name) const;

    QLineEdit* m_reference = nullptr;
    QLabel* m_hint = nullptr;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<BlockGridModel*> m_models;
    std::vector<QTableView*> m_grids;
    std::vector<QString> m_names;
    bool m_typing = false;
};

} // namespace quill
