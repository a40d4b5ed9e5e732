// The floor of scripts/bench-inicio: a bare Qt Widgets window with one label. It prints the
// moment of its first frame on screen (wall clock and CPU time of the process, in ns) the way
// the host does under MARVESSA_MEDIR_INICIO.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

namespace {

class PrimerCuadro : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* visto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint && !avisado_) {
            avisado_ = true;
            // Once this paint has been delivered, as the host's frame callbacks run.
            QTimer::singleShot(0, this, [] {
                timespec ahora{};
                timespec cpu{};
                clock_gettime(CLOCK_REALTIME, &ahora);
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::fprintf(stderr, "primer-cuadro %lld %lld\n",
                             static_cast<long long>(ahora.tv_sec) * 1000000000LL + ahora.tv_nsec,
                             static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(visto, evento);
    }

private:
    bool avisado_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
