#include "presentation/widgets/pagina_completa.h"

#include "presentation/widgets/esperar_dialogo.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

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

}  // namespace

QDialog* nuevaPaginaCompleta(QWidget* sobre, QWidget* contenido, const QString& clave,
                             const QString& titulo) {
    QWidget* ventana = sobre ? sobre->window() : nullptr;
    auto* pagina = new QDialog(ventana, Qt::Dialog | Qt::FramelessWindowHint);
    pagina->setObjectName(clave);
    pagina->setWindowTitle(titulo);
    pagina->setWindowModality(Qt::WindowModal);
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(0, 0, 0, 0);
    contenido->setParent(pagina);
    capa->addWidget(contenido);
    if (ventana) {
        new SobreLaVentana(ventana, pagina);
    }
    return pagina;
}

QCoro::Task<int> abrirPaginaCompleta(QDialog* pagina) {
    const QPointer<QDialog> viva(pagina);
    const int resultado = co_await esperarDialogo(pagina);
    if (viva) {
        viva->deleteLater();
    }
    co_return resultado;
}
