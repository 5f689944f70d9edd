#include "hub/servidor_hub.h"

#include <sys/socket.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include "core/conversiones.h"
#include "core/errores.h"
#include "hub/peticion_hub.h"
#include "json/json.h"

namespace hub {

namespace {

// A connection that sends no complete request within this time is dropped.
constexpr int kEsperaPeticionMs = 60000;
// After the reply, how long the hub waits for the agent to close its side.
constexpr int kEsperaCierreMs = 10000;

// State of one connection: it lives as a child of its socket.
class Conexion : public QObject {
 public:
  explicit Conexion(QTcpSocket* s) : QObject(s), socket(s) { reloj.start(); }
  QTcpSocket* socket;
  QByteArray recibido;
  bool respondida = false;
  QElapsedTimer reloj;
};

}  // namespace

ServidorHub::ServidorHub(AlmacenHub& almacen, Registro log, QObject* parent)
    : QObject(parent), almacen_(almacen), log_(std::move(log)), limiteCuerpo_(kCuerpoMaximo) {
  if (!log_) {
    log_ = [](const QString& linea) {
      QTextStream out(stdout);
      out << linea << Qt::endl;
    };
  }
  connect(&servidor_, &QTcpServer::newConnection, this, &ServidorHub::nuevaConexion);
}

bool ServidorHub::escuchar(const QHostAddress& direccion, quint16 puerto) {
  return servidor_.listen(direccion, puerto);
}

void ServidorHub::nuevaConexion() {
  while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
    auto* c = new Conexion(socket);
    const QString cliente = socket->peerAddress().toString();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    // Replies with the socket still open for reading: the hub shuts down its sending side
    // and reads until the agent closes, so that a late byte (such as the CR LF after the
    // body) cannot turn the close into a reset that would cost the agent the reply.
    auto enviar = [this, c, cliente](const Respuesta& r) {
      c->respondida = true;
      ++atendidas_;
      registrar(cliente, r, c->reloj.elapsed());
      c->socket->write(respuestaHTTP(r.codigo, r.cuerpo, limiteCuerpo_));
      auto cerrarEscritura = [c] {
        if (c->socket->bytesToWrite() > 0) return;
        if (c->socket->state() == QAbstractSocket::ConnectedState)
          ::shutdown(static_cast<int>(c->socket->socketDescriptor()), SHUT_WR);
      };
      connect(c->socket, &QTcpSocket::bytesWritten, c, cerrarEscritura);
      QTimer::singleShot(0, c, [c] { c->socket->flush(); });
      QTimer::singleShot(kEsperaCierreMs, c, [c] { c->socket->abort(); c->socket->deleteLater(); });
    };

    connect(socket, &QTcpSocket::readyRead, c, [this, c, enviar] {
      const QByteArray datos = c->socket->readAll();
      if (c->respondida) return;  // what follows the request is read and dropped
      c->recibido += datos;
      const PeticionHub p = analizarPeticion(c->recibido, limiteCuerpo_);
      if (p.estado == PeticionHub::Estado::Incompleta) return;
      if (p.estado == PeticionHub::Estado::Invalida) {
        Respuesta r;
        r.codigo = p.codigoError;
        r.cuerpo = QStringLiteral("error=") + p.motivo + QStringLiteral("\r\n");
        r.resumen = p.motivo;
        c->recibido.clear();
        enviar(r);
        return;
      }
      const QString cuerpo = vb::desdeWindows1252(p.cuerpo);
      c->recibido.clear();
      enviar(atender(cuerpo));
    });
    QTimer::singleShot(kEsperaPeticionMs, c, [c] {
      if (!c->respondida) c->socket->abort();
    });
  }
}

ServidorHub::Respuesta ServidorHub::atender(const QString& cuerpo) {
  Respuesta r;
  const CamposFormulario f = leerFormulario(cuerpo);
  r.ruta = f.r;
  r.sitio = f.idSyA;
  auto error = [&r](int codigo, const QString& motivo) {
    r.codigo = codigo;
    r.cuerpo = QStringLiteral("error=") + motivo + QStringLiteral("\r\n");
    r.resumen = motivo;
    return r;
  };
  if (!f.tieneR) return error(400, QStringLiteral("no route (field r)"));
  const bool esGet = f.r == QLatin1String("servicio/getData");
  const bool esSet = f.r == QLatin1String("servicio/setData");
  if (!esGet && !esSet) return error(404, QStringLiteral("unknown route"));
  const QString sitio = vb::Trim(f.idSyA);
  if (sitio.isEmpty()) return error(400, QStringLiteral("no site identifier (field idSyA)"));
  if (sitio.contains(QLatin1String("::")) || sitio.contains(QLatin1Char('\r')) || sitio.contains(QLatin1Char('\n')))
    return error(400, QStringLiteral("malformed site identifier"));

  try {
    if (esGet) {
      int n = 0;
      const QString json = almacen_.getData(sitio, &n);
      r.cuerpo = QStringLiteral("dato=") + json + QStringLiteral("\r\n");
      r.resumen = QStringLiteral("%1 record(s) delivered").arg(n);
      return r;
    }
    if (!f.tieneDato) return error(400, QStringLiteral("no batch (field dato)"));
    const JsonValor lote = leerJSON(f.dato);
    const QString errores = getErroresJSON();
    if (!errores.isEmpty()) return error(400, QStringLiteral("malformed JSON: ") + errores.simplified());
    if (!lote.esArreglo()) return error(400, QStringLiteral("the batch is not a JSON list"));
    const ResultadoEnvio res = almacen_.setData(sitio, lote);
    r.cuerpo = QStringLiteral("dato=") + AlmacenHub::respuestaEnvio(res.aceptados) + QStringLiteral("\r\n");
    r.resumen = QStringLiteral("%1 record(s) received: %2 new, %3 already stored, %4 acknowledgement(s) applied")
                    .arg(lote.cantidad())
                    .arg(res.nuevos)
                    .arg(res.repetidos)
                    .arg(res.acuses);
    if (!res.rechazos.isEmpty())
      r.resumen += QStringLiteral("; %1 refused (%2)").arg(res.rechazos.size()).arg(res.rechazos.join(QStringLiteral("; ")));
    return r;
  } catch (const ErrorVB& e) {
    return error(500, QStringLiteral("error %1: %2").arg(e.numero()).arg(e.descripcion()));
  } catch (const std::exception& e) {
    return error(500, QString::fromUtf8(e.what()));
  }
}

void ServidorHub::registrar(const QString& cliente, const Respuesta& r, qint64 milisegundos) {
  log_(QStringLiteral("%1 %2 %3 %4 -> %5 %6 (%7 ms)")
           .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), cliente,
                r.ruta.isEmpty() ? QStringLiteral("-") : r.ruta, r.sitio.isEmpty() ? QStringLiteral("-") : r.sitio)
           .arg(r.codigo)
           .arg(r.resumen)
           .arg(milisegundos));
}

}  // namespace hub
