/*
 * Lays a check box beside a title and an optional muted subtitle, and makes the whole row act on
 * the box. The box holds the only tick state: a click elsewhere on the row is turned into a click
 * on it, so both ways lead to one toggled() through the same connection.
 */
#include "presentation/widgets/fila_de_marca.h"

#include "presentation/widgets/campos.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

FilaDeMarca::FilaDeMarca(const QString& titulo, const QString& subtitulo, QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 4, 0, 4);
    fila->setSpacing(12);
    casilla_ = new QCheckBox(this);
    casilla_->setObjectName(QStringLiteral("fila-de-marca-casilla"));
    casilla_->setAccessibleName(titulo);
    fila->addWidget(casilla_, 0, Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setContentsMargins(0, 0, 0, 0);
    textos->setSpacing(0);
    titulo_ = textoPlano(titulo, this);
    titulo_->setObjectName(QStringLiteral("fila-de-marca-titulo"));
    titulo_->setWordWrap(true);
    textos->addWidget(titulo_);
    subtitulo_ = rotulo(subtitulo, this, "apagado");
    subtitulo_->setObjectName(QStringLiteral("fila-de-marca-subtitulo"));
    QFont pequena = subtitulo_->font();
    pequena.setPixelSize(12);
    subtitulo_->setFont(pequena);
    subtitulo_->setVisible(!subtitulo.isEmpty());
    textos->addWidget(subtitulo_);
    fila->addLayout(textos, 1);
    // Connected to clicked and not to the box's own toggled, which setChecked() would fire too.
    connect(casilla_, &QCheckBox::clicked, this, &FilaDeMarca::toggled);
}

bool FilaDeMarca::isChecked() const {
    return casilla_->isChecked();
}

void FilaDeMarca::setChecked(bool marcada) {
    casilla_->setChecked(marcada);
}

QString FilaDeMarca::titulo() const {
    return titulo_->text();
}

QString FilaDeMarca::subtitulo() const {
    return subtitulo_->text();
}

void FilaDeMarca::mouseReleaseEvent(QMouseEvent* evento) {
    // The release has to fall inside the row, so pressing, dragging away and letting go changes
    // nothing, as with a button.
    if (evento->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(evento->position().toPoint())) {
        casilla_->click();
        evento->accept();
        return;
    }
    QWidget::mouseReleaseEvent(evento);
}
