#pragma once

#include <QListView>
#include <QStyledItemDelegate>

// Draws one row of a long list: the title (display role), an optional muted subtitle, an
// optional trailing text, an optional leading icon, colour dot or initial avatar, and an
// optional icon at the row's end, over a hairline. Every row has the same height, so the view
// can skip measuring them.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 100,
        TrailingRole,
        // A QIcon for an icon button at the row's end, with ActionToolTipRole as its tooltip;
        // a click on it gives actionTriggered() instead of reaching the row.
        ActionIconRole,
        ActionToolTipRole,
        // A short text (a name's initial) in a round avatar on the primary tint, in place of
        // the decoration.
        AvatarRole,
        // A QIcon shown at the row's end (before the action button, if any), with
        // TrailingIconToolTipRole as its tooltip; it is not a button.
        TrailingIconRole,
        TrailingIconToolTipRole,
        // True: the avatar on the error tint instead (a loss, a minus).
        AvatarErrorRole,
        // A short label in a small pill right after the title (a customer's "Socia"), in the
        // QColor of LabelColorRole on a tint of it (the primary without one).
        LabelRole,
        LabelColorRole,
    };

    explicit RowDelegate(int rowHeight = 64, QObject* parent = nullptr);

    int rowHeight() const { return alto_; }
    // With 2, a subtitle too wide for its line goes on at a second one, broken after its last
    // " · " that fits (rows of parts joined that way); the row must be tall enough. 1 by default.
    void setSubtitleLines(int lines) { lineasSub_ = lines; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the check box sits in a row of that rectangle: drawn when the model gives
    // Qt::CheckStateRole, and a click on the row (or the space bar) sets the other state through
    // setData when the row is Qt::ItemIsUserCheckable.
    static QRect checkRect(const QRect& row);
    // Where the row's action button sits in a row of that rectangle.
    static QRect actionRect(const QRect& row);
    // Where the trailing icon sits in a row of that rectangle.
    static QRect trailingIconRect(const QRect& row, bool withAction);

Q_SIGNALS:
    void actionTriggered(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    int alto_;
    int lineasSub_ = 1;
};

// The list of the long screens (conversations, patients, products, invoices, stock): a view
// over the screen's model with the row delegate, and paging. When the rows near the end come
// into view it asks for the next page once per length of the list: nextPageWanted(), and
// fetchMore() on the model when it can fetch more.
class AppListView : public QListView {
    Q_OBJECT
public:
    explicit AppListView(QWidget* parent = nullptr);

    // How many rows before the end the next page is asked for.
    void setPageThreshold(int rows) { umbral_ = rows; }
    int pageThreshold() const { return umbral_; }
    // The screen says whether the server has more pages; with none left nothing is asked.
    void setHasMore(bool hasMore);
    bool hasMore() const { return hayMas_; }

    void setModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    void nextPageWanted();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void revisarPaginas();

    int umbral_ = 20;
    bool hayMas_ = true;
    // The row count at the last request: one request per length.
    int pedidoEn_ = -1;
};
