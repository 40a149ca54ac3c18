/*
 * Shows a modal dialog with one read-only grid per worksheet, where the user marks a rectangular
 * block either by selecting cells or by typing a reference; both paths meet in the reference
 * field. A selection in the shown grid is turned into reference text by showSelectionOf. Typed
 * text is parsed by resolve and mirrored back into a grid selection by followTypedReference, with
 * m_typing keeping that mirrored selection from rewriting the field. The Ok button is enabled only
 * while the field's text resolves. block() resolves the field once more and asks the matching
 * sheet for the area. m_models, m_grids and m_names are filled in the same order as the tabs, so
 * one tab index addresses all four.
 */
#include "app/BlockDialog.h"

#include "app/BlockGridModel.h"
#include "app/CutOffTextToolTip.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quill {

BlockDialog::BlockDialog(const host::Workbook& workbook, const QString& prompt, const numfmt::NumberLocale& locale,
                         QWidget* parent)
    : QDialog(parent)
{
    // With several files in a run the dialog comes once per file: its title says which.
    QString name;
    try {
        name = QFileInfo(QString::fromStdString(workbook.path())).fileName();
    } catch (const std::exception&) {
        // A workbook that cannot say its path is shown under the prompt alone.
    }
    // For example, prompt "Select cells" and a path ending in "a.xlsx" give the title "Select
    // cells — a.xlsx".
    setWindowTitle(name.isEmpty() ? prompt : prompt + QStringLiteral(" — ") + name);
    setModal(true);
    resize(760, 520);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    m_reference = new QLineEdit(this);
    m_reference->setObjectName(QStringLiteral("reference"));
    layout->addWidget(m_reference);
    // Stays hidden until followTypedReference finds non-blank text that resolves to no block; a
    // selection made in a grid hides it again.
    m_hint = new QLabel(QStringLiteral("Not a block of cells of this workbook"), this);
    m_hint->setStyleSheet(QStringLiteral("color: #b00020"));
    m_hint->hide();
    layout->addWidget(m_hint);

    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs, 1);

    for (const std::shared_ptr<host::Worksheet>& sheet : workbook.worksheets()) {
        // Taken before the push, so it equals this sheet's position in the three vectors and in
        // m_tabs; the lambda below captures it so each grid knows its own tab.
        const int tab = static_cast<int>(m_grids.size());
        auto* model = new BlockGridModel(sheet, locale, this);
        auto* view = new QTableView(m_tabs);
        view->setModel(model);
        view->setItemDelegate(new CutOffTextToolTip(view));
        // Contiguous selection still may yield several ranges in the selection model, which
        // showSelectionOf folds into one bounding rectangle.
        view->setSelectionMode(QAbstractItemView::ContiguousSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectItems);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(false);
        // Fixed section sizes keep the headers from measuring a million rows.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->horizontalHeader()->setDefaultSectionSize(80);
        // Selections set by followTypedReference arrive while m_typing is true and are skipped, so
        // the user's text is not replaced by a rewritten form of it.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, tab] {
            if (!m_typing)
                showSelectionOf(tab);
        });
        m_models.push_back(model);
        m_grids.push_back(view);
        m_names.push_back(QString::fromStdString(sheet->name()));
        // A tab caption takes "&" as a shortcut mark; the sheet name is shown as it is.
        m_tabs->addTab(view, QString(m_names.back()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    // activeSheet or its name may throw; a name matching no tab leaves the first tab current.
    try {
        const int active = tabOfSheet(workbook.activeSheet()->name());
        if (active >= 0)
            m_tabs->setCurrentIndex(active);
    } catch (const std::exception&) {
        // Without an active sheet the first one is shown.
    }
    // Switching tabs rewrites the field from that tab's own selection, so the field follows the
    // grid shown; a tab with nothing selected clears the field and disables Ok.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (!m_typing)
            showSelectionOf(tab);
    });
    // textEdited fires only for user edits, not for setText, so the field written by
    // showSelectionOf does not loop back here; typeReference calls the handler itself for that
    // reason.
    connect(m_reference, &QLineEdit::textEdited, this, &BlockDialog::followTypedReference);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Disabled at first because the field starts empty.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    layout->addWidget(m_buttons);
    // The text is resolved again on Ok rather than trusting the button state, and a text that no
    // longer resolves keeps the dialog open.
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (resolve(m_reference->text()))
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QTableView* BlockDialog::grid(int tab) const
{
    // Out-of-range indexes, including -1 from a tab widget without tabs, give nullptr.
    return tab >= 0 && tab < static_cast<int>(m_grids.size()) ? m_grids[static_cast<std::size_t>(tab)] : nullptr;
}

QString BlockDialog::referenceText() const { return m_reference->text(); }

void BlockDialog::typeReference(const QString& text)
{
    m_reference->setText(text);
    followTypedReference();
}

std::shared_ptr<host::Range> BlockDialog::block() const
{
    // Uses the field's current text, so the result matches what Ok accepted; text that does not
    // resolve gives nullptr.
    const std::optional<Marked> marked = resolve(m_reference->text());
    if (!marked)
        return nullptr;
    const xlsx::CellRect& area = marked->reference.area;
    // The area's rows and columns count from 1, as the sheet's block call receives them.
    return m_models[static_cast<std::size_t>(marked->tab)]->sheet()->block(area.firstRow, area.firstColumn,
                                                                           area.lastRow, area.lastColumn);
}

void BlockDialog::showSelectionOf(int tab)
{
    // Only the visible tab may write the field; a signal from a hidden grid does nothing.
    if (tab != m_tabs->currentIndex() || !grid(tab))
        return;
    const QItemSelection selection = grid(tab)->selectionModel()->selection();
    QString text;
    if (!selection.isEmpty()) {
        // One rectangle is marked at a time; its bounds are the block.
        int top = std::numeric_limits<int>::max(), left = top, bottom = -1, right = -1;
        for (const QItemSelectionRange& range : selection) {
            top = std::min(top, range.top());
            left = std::min(left, range.left());
            bottom = std::max(bottom, range.bottom());
            right = std::max(right, range.right());
        }
        const CellReference reference{m_names[static_cast<std::size_t>(tab)].toStdString(),
                                      {top + 1, left + 1, bottom + 1, right + 1}};
        text = QString::fromStdString(reference.toString());
    }
    // An empty selection writes an empty field, which disables Ok below.
    m_reference->setText(text);
    m_hint->hide();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.isEmpty());
}

void BlockDialog::followTypedReference()
{
    const QString text = m_reference->text();
    const std::optional<Marked> marked = resolve(text);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(marked.has_value());
    // Blank text disables Ok without the red hint; only non-blank text that fails to resolve shows
    // it.
    m_hint->setVisible(!marked && !text.trimmed().isEmpty());
    if (!marked)
        return;
    // Show the typed block in its grid without writing the field back.
    m_typing = true;
    const xlsx::CellRect& area = marked->reference.area;
    m_tabs->setCurrentIndex(marked->tab);
    BlockGridModel* model = m_models[static_cast<std::size_t>(marked->tab)];
    // Grows the grid first: without it, indexes past the model's row or column count are invalid
    // and the selection below would mark nothing.
    model->reach(area.lastRow, area.lastColumn);
    QTableView* view = grid(marked->tab);
    // Both corners are converted from the 1-based reference to the model's 0-based indexes.
    const QModelIndex first = model->index(area.firstRow - 1, area.firstColumn - 1);
    const QModelIndex last = model->index(area.lastRow - 1, area.lastColumn - 1);
    view->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    view->scrollTo(first);
    m_typing = false;
}

std::optional<BlockDialog::Marked> BlockDialog::resolve(const QString& text) const
{
    Marked marked;
    try {
        // Text that CellReference::parse rejects with invalid_argument resolves to nothing.
        marked.reference = CellReference::parse(text.toStdString());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    // A reference without a sheet name refers to the current tab; a sheet name matching no tab, or
    // no current tab, gives -1 and so no result.
    marked.tab = marked.reference.sheet ? tabOfSheet(*marked.reference.sheet) : m_tabs->currentIndex();
    if (marked.tab < 0)
        return std::nullopt;
    return marked;
}

int BlockDialog::tabOfSheet(const std::string& name) const
{
    // Sheet names are matched as spreadsheets match them: regardless of case.
    const QString wanted = QString::fromStdString(name);
    // Linear search returning the first case-insensitive match, or -1 when none matches.
    for (std::size_t tab = 0; tab < m_names.size(); ++tab)
        if (m_names[tab].compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(tab);
    return -1;
}

} // namespace quill
