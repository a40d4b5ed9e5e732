#include "presentation/widgets/pagina_completa.h"

#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/lugar_del_foco.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The code of a page finished with false; true is QDialog::Accepted, none QDialog::Rejected.
constexpr int kPaginaTerminadaEnFalso = 2;

int codigoDePagina(bool resultado) {
    return resultado ? QDialog::Accepted : kPaginaTerminadaEnFalso;
}

// Keeps the page on its window as the window moves or changes size.
class SobreLaVentana final : public QObject {
public:
    SobreLaVentana(QWidget* ventana, QDialog* pagina)
        : QObject(pagina), ventana_(ventana), pagina_(pagina) {
        ventana->installEventFilter(this);
        colocar();
    }

protected:
    bool eventFilter(QObject* vigilado, QEvent* evento) override {
        if (vigilado == ventana_ &&
            (evento->type() == QEvent::Resize || evento->type() == QEvent::Move)) {
            colocar();
        }
        return QObject::eventFilter(vigilado, evento);
    }

private:
    void colocar() {
        if (ventana_) {
            pagina_->setGeometry(ventana_->geometry());
        }
    }

    QPointer<QWidget> ventana_;
    QDialog* pagina_;
};

// The frame every full-window page shares. Escape and the page's close both end in reject(),
// so asking there covers every dismissal.
class MarcoDePagina final : public QDialog {
public:
    MarcoDePagina(QWidget* ventana, QWidget* contenido)
        : QDialog(ventana, Qt::Dialog | Qt::FramelessWindowHint), contenido_(contenido) {
        setWindowModality(Qt::WindowModal);
        auto* capa = new QVBoxLayout(this);
        capa->setContentsMargins(0, 0, 0, 0);
        contenido->setParent(this);
        capa->addWidget(contenido);
        // On a later turn: the content is still inside its destructor here, and whoever awaits
        // the page goes on as soon as it finishes.
        alIrseElContenido_ = connect(contenido, &QObject::destroyed, this, [this] {
            QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        });
        if (ventana) {
            new SobreLaVentana(ventana, this);
        }
    }

    // The page deletes its content as it goes, which must not finish it again.
    ~MarcoDePagina() override { disconnect(alIrseElContenido_); }

    void preguntarAntes(AntesDeCerrar antes) {
        antes_ = std::move(antes);
        empezarEnUnCampo_ = true;
    }

    void reject() override {
        // The hooks belong to the content: once it has gone they are not asked.
        if (!contenido_ || !antes_.puedeCerrar) {
            QDialog::reject();
            return;
        }
        const std::optional<bool> resultado = antes_.puedeCerrar();
        if (resultado) {
            done(codigoDePagina(*resultado));
        } else if (antes_.alNegarse) {
            antes_.alNegarse();
        }
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // An editor starts on its first field, not on the close button of its header.
        if (empezarEnUnCampo_) {
            empezarEnUnCampo_ = false;
            enfocarPrimerCampo(contenido_);
        }
    }

private:
    QPointer<QWidget> contenido_;
    AntesDeCerrar antes_;
    bool empezarEnUnCampo_ = false;
    QMetaObject::Connection alIrseElContenido_;
};

MarcoDePagina* nuevoMarco(QWidget* sobre, QWidget* contenido, const QString& clave,
                          const QString& titulo) {
    auto* pagina = new MarcoDePagina(sobre ? sobre->window() : nullptr, contenido);
    pagina->setObjectName(clave);
    pagina->setWindowTitle(titulo);
    return pagina;
}

}  // namespace

QDialog* nuevaPaginaCompleta(QWidget* sobre, QWidget* contenido, const QString& clave,
                             const QString& titulo) {
    return nuevoMarco(sobre, contenido, clave, titulo);
}

QCoro::Task<int> abrirPaginaCompleta(QDialog* pagina) {
    const QPointer<QDialog> viva(pagina);
    const int resultado = co_await esperarDialogo(pagina);
    if (viva) {
        viva->deleteLater();
    }
    co_return resultado;
}

QCoro::Task<std::optional<bool>> abrirPaginaEditable(QWidget* sobre, QWidget* contenido,
                                                     QString clave, QString titulo,
                                                     AntesDeCerrar antes) {
    MarcoDePagina* pagina = nuevoMarco(sobre, contenido, clave, titulo);
    pagina->preguntarAntes(std::move(antes));
    const int fin = co_await abrirPaginaCompleta(pagina);
    if (fin == QDialog::Accepted) {
        co_return true;
    }
    if (fin == kPaginaTerminadaEnFalso) {
        co_return false;
    }
    co_return std::nullopt;
}

void terminarPagina(QWidget* dentro, bool resultado) {
    for (QWidget* w = dentro; w; w = w->parentWidget()) {
        if (auto* pagina = dynamic_cast<MarcoDePagina*>(w)) {
            pagina->done(codigoDePagina(resultado));
            return;
        }
    }
}
