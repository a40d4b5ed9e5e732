// The patients' search list of the clinical screens: field, add button, rows and their states.
#include "presentation/screens/historia/busqueda_de_pacientes.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// Each edit starts the pause again, so letters typed at 0, 200 and 300 ms ask for one search, at
// 650 ms.
constexpr std::chrono::milliseconds kPausaAntesDeBuscarPacientes{350};

}  // namespace

// `modelo` must not be null and, like `filas`, stays the caller's: a Qt view takes ownership of
// neither its model nor its delegate, so both have to outlive the list.
BusquedaDePacientes::BusquedaDePacientes(Clock& reloj, const AppTheme& tema,
                                         const Opciones& opciones, QAbstractItemModel* modelo,
                                         QAbstractItemDelegate* filas, int altoDeFila,
                                         QWidget* parent)
    : QWidget(parent),
      reloj_(reloj),
      clave_(opciones.clave),
      anchoParaElTexto_(opciones.anchoParaElTexto),
      altoDeFila_(altoDeFila),
      modelo_(modelo) {
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(12);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    buscar_ = new QLineEdit(this);
    buscar_->setObjectName(opciones.clave + QStringLiteral("-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por nombre o cédula"));
    buscar_->setAccessibleName(QStringLiteral("Buscar por nombre o cédula"));
    buscar_->addAction(icono(opciones.lupa, tema.onSurfaceVariant), QLineEdit::LeadingPosition);
    // Replacing the handle cancels the pause that was running.
    const auto esperar = [this] {
        espera_ = reloj_.singleShot(kPausaAntesDeBuscarPacientes, this,
                                    [this] { Q_EMIT buscarPedido(); });
    };
    // QLineEdit emits textEdited for the user's typing alone, while textChanged also follows
    // setText() and clear(); the choice of signal is what tells the two modes apart.
    if (opciones.soloLoQueEscribe) {
        connect(buscar_, &QLineEdit::textEdited, this, esperar);
        connect(buscar_, &QLineEdit::returnPressed, this, &BusquedaDePacientes::buscarPedido);
    } else {
        connect(buscar_, &QLineEdit::textChanged, this, esperar);
    }
    fila->addWidget(buscar_, 1);
    agregar_ = new QPushButton(this);
    agregar_->setObjectName(opciones.clave + QStringLiteral("-agregar"));
    agregar_->setProperty("variante", QStringLiteral("filled"));
    agregar_->setIcon(icono(Icono::personaMas, tema.onPrimary));
    agregar_->setIconSize(QSize(20, 20));
    agregar_->setAccessibleName(QStringLiteral("Agregar paciente"));
    connect(agregar_, &QPushButton::clicked, this, &BusquedaDePacientes::agregarPedido);
    fila->addWidget(agregar_);
    columna_->addLayout(fila);

    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    columna_->addLayout(lugar_, 1);
    lista_ = new AppListView(this);
    lista_->setObjectName(opciones.clave + QStringLiteral("-lista"));
    lista_->setItemDelegate(filas);
    lista_->setSelectionMode(QAbstractItemView::NoSelection);
    lista_->setHasMore(false);
    lista_->setModel(modelo_);
    lista_->installEventFilter(this);
    connect(lista_, &QListView::clicked, this, [this](const QModelIndex& indice) {
        if (indice.isValid()) {
            Q_EMIT filaElegida(indice.row());
        }
    });
    // Only a model reset measures the list again. A model that inserts or removes single rows
    // would leave the old height in force.
    connect(modelo_, &QAbstractItemModel::modelReset, this, &BusquedaDePacientes::ajustarAlto);
    lugar_->addWidget(lista_, 1);
    // Below a short list the page shows, not the list's surface.
    lugar_->addStretch();
    // Hidden until the owner's first pintar() decides between the rows and a state.
    lista_->hide();

    ponerBotonDeAgregar();
}

bool BusquedaDePacientes::conFilas() const {
    return modelo_->rowCount() > 0;
}

void BusquedaDePacientes::ponerDebajoDeLaBusqueda(QWidget* pieza) {
    // Position 1 is just under the search row, so a second piece would land above the one put
    // before it.
    columna_->insertWidget(1, pieza);
}

void BusquedaDePacientes::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ponerBotonDeAgregar();
}

// Enter on the main keys or the keypad chooses the current row and stops there; without a current
// row the key goes on to the list as usual.
bool BusquedaDePacientes::eventFilter(QObject* vigilado, QEvent* event) {
    if (vigilado == lista_ && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) &&
            lista_->currentIndex().isValid()) {
            Q_EMIT filaElegida(lista_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(vigilado, event);
}

void BusquedaDePacientes::ponerBotonDeAgregar() {
    // The window's width decides, not this widget's own. When the text goes it becomes the
    // button's help, and the accessible name set in the constructor holds in both forms.
    const bool estrecho = ResponsiveContext::screenWidth(this) < anchoParaElTexto_;
    const QString texto = QStringLiteral("Agregar paciente");
    agregar_->setText(estrecho ? QString() : texto);
    ponerAyuda(agregar_, estrecho ? texto : QString());
}

void BusquedaDePacientes::ajustarAlto() {
    // The product is taken in 64 bits and then held to what a widget accepts: with rows of 72, 3
    // rows give 216, no rows give 1, and 300,000 rows (21,600,000) stop at QWIDGETSIZE_MAX.
    const qint64 alto = qint64(modelo_->rowCount()) * altoDeFila_;
    lista_->setMaximumHeight(int(std::clamp<qint64>(alto, 1, QWIDGETSIZE_MAX)));
}

// The order of the cases matters: rows already there stay during a reload instead of giving way to
// the spinner, but an error replaces even them. The functions must build a new widget on each
// call, since the piece shown before is retired after they run.
void BusquedaDePacientes::pintar(bool cargando, const std::function<QWidget*()>& error,
                                 const std::function<QWidget*()>& vacio) {
    QWidget* nueva = nullptr;
    if (cargando && !conFilas()) {
        nueva = cargandoCentrado(clave_ + QStringLiteral("-cargando"));
    } else if (QWidget* fallo = error()) {
        nueva = fallo;
    } else if (!conFilas()) {
        nueva = vacio();
    }
    // `pieza_` is a QPointer, so a piece destroyed elsewhere reads as null here and is not touched
    // again.
    if (pieza_) {
        lugar_->removeWidget(pieza_);
        retirar(pieza_);
    }
    pieza_ = nueva;
    if (nueva) {
        lugar_->addWidget(nueva, 1);
        nueva->show();
    }
    lista_->setVisible(!nueva);
}
