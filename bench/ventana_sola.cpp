// The floor of scripts/bench-inicio: a bare Qt Widgets window with one label. It prints the
// moments of its steps and of its first frame on screen the way the host does under
// MARVESSA_MEDIR_INICIO.
#include "momentos_de_inicio.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class PrimerCuadro : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* visto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint && !avisado_) {
            avisado_ = true;
            // Once this paint has been delivered, as the host's frame callbacks run.
            QTimer::singleShot(0, this, [] { marcarMomentoDeInicio("primer-cuadro"); });
        }
        return QObject::eventFilter(visto, evento);
    }

private:
    bool avisado_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    marcarMomentoDeInicio("main");
    QApplication app(argc, argv);
    marcarMomentoDeInicio("qapplication");
    QWidget ventana;
    ventana.setWindowTitle(QStringLiteral("Velarix"));
    auto* columna = new QVBoxLayout(&ventana);
    auto* rotulo = new QLabel(QStringLiteral("Verificando sesión…"), &ventana);
    rotulo->setAlignment(Qt::AlignCenter);
    columna->addWidget(rotulo);
    PrimerCuadro primerCuadro;
    rotulo->installEventFilter(&primerCuadro);
    ventana.move(10, 10);
    ventana.resize(1280, 720);
    ventana.show();
    return app.exec();
}
