/*
 * Shows a text in a block that grows to fit it, beside a button that copies it. The block turns
 * both scroll bars off and sets its own fixed height from the laid-out document, measuring again
 * when its width or its layout changes. The button copies the stored text rather than the shown
 * one, by way of copiarSecreto when a clock was given.
 */
#include "presentation/widgets/copiable.h"

#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/copiar_secreto.h"
#include "presentation/widgets/iconos.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

namespace {

// Read-only text as tall as its lines at the width it gets, one and a half lines apart.
class BloqueDeTextoCopiable final : public QTextEdit {
public:
    BloqueDeTextoCopiable(const QString& texto, QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // Breaks inside a word when it must: a long key without spaces would otherwise run out of
        // sight, with no scroll bar to reach it.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setPlainText(texto);
        // The line height belongs to the text blocks, so it is merged in after the text has been
        // set; setPlainText replaces the blocks.
        QTextCursor todo(document());
        todo.select(QTextCursor::Document);
        QTextBlockFormat formato;
        formato.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        todo.mergeBlockFormat(formato);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this] { medir(); });
        medir();
    }

protected:
    void resizeEvent(QResizeEvent* evento) override {
        QTextEdit::resizeEvent(evento);
        medir();
    }

private:
    void medir() {
        // The frame is what the style sheet's border and padding leave around the viewport.
        const int marco = height() - viewport()->height();
        // Rounded up so the last line is not cut. With the widget 60 high and its viewport 44, the
        // frame is 16, and a document of 72.5 gives 73 + 16 = 89. The resize this causes measures
        // again, finds the same height and stops there.
        setFixedHeight(int(std::ceil(document()->size().height())) + marco);
    }
};

}  // namespace

Copiable::Copiable(const QString& texto, QWidget* parent, Clock* secreto)
    : QWidget(parent), texto_(texto) {
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(4);
    // A text that ends its last line shows no empty line after it; the copy keeps it.
    auto* bloque = new BloqueDeTextoCopiable(
        texto.endsWith(QLatin1Char('\n')) ? texto.chopped(1) : texto, this);
    bloque->setObjectName(QStringLiteral("copiable-texto"));
    fila->addWidget(bloque, 1, Qt::AlignTop);
    copiar_ = botonDeIcono(Icono::archivo, QStringLiteral("Copiar"),
                           QStringLiteral("copiable-copiar"), this);
    fila->addWidget(copiar_, 0, Qt::AlignTop);
    // The clock is held as a bare pointer and used at each click, so it must outlive this widget.
    connect(copiar_, &QToolButton::clicked, this, [this, secreto] {
        if (secreto) {
            copiarSecreto(texto_, *secreto);
        } else {
            QGuiApplication::clipboard()->setText(texto_);
        }
        showAppSnack(this, QStringLiteral("Copiado"));
    });
}
