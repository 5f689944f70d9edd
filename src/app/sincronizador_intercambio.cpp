// The exchange with the server: the fetch and the send requests, the four socket events and
// the handling of a complete response.
#include <QEventLoop>
#include <QSignalBlocker>
#include <QSslConfiguration>
#include <exception>

#include "app/sincronizador.h"
#include "apply/servicios.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "db/dao_conexion.h"
#include "core/funciones.h"
#include "json/json.h"
#include "net/cls_http.h"
#include "tray/cls_systray.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPost = QStringLiteral("POST");
const QString kTituloErrorConexion = QStringLiteral("Errro de Conexión");

// The socket layer's description in Spanish, followed by its own text for support.
QString descripcionSocket(QAbstractSocket::SocketError numero, const QString& original) {
  QString d;
  switch (numero) {
    case QAbstractSocket::ConnectionRefusedError: d = QStringLiteral("El servidor rechazo la conexion"); break;
    case QAbstractSocket::HostNotFoundError: d = QStringLiteral("No se encontro el servidor"); break;
    case QAbstractSocket::SocketTimeoutError: d = QStringLiteral("Tiempo de espera agotado"); break;
    case QAbstractSocket::NetworkError: d = QStringLiteral("Error de red"); break;
    case QAbstractSocket::SocketAccessError: d = QStringLiteral("Sin permiso para abrir la conexion"); break;
    case QAbstractSocket::SocketResourceError: d = QStringLiteral("Sin recursos para abrir la conexion"); break;
    case QAbstractSocket::TemporaryError: d = QStringLiteral("Error pasajero de la red"); break;
    case QAbstractSocket::SslHandshakeFailedError: d = QStringLiteral("Fallo el saludo TLS con el servidor"); break;
    default: d = QStringLiteral("Error de la conexion"); break;
  }
  return original.isEmpty() ? d : d + QStringLiteral(" (") + original + QLatin1Char(')');
}
// Settings rows of the site: its key at the hub, and a CA file for the hub's certificate.
const QString kClaveServidor = QStringLiteral("Clave Servidor");
const QString kCertificadoCA = QStringLiteral("Certificado CA Servidor");

// What a server says with a refusal: the first line of the reply's body, shortened.
QString primeraLineaCuerpo(const QString& respuesta) {
  const qsizetype inicio = respuesta.indexOf(QLatin1String("\r\n\r\n"));
  if (inicio < 0) return QString();
  const QString cuerpo = respuesta.mid(inicio + 4, 400);
  return cuerpo.section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
}

}  // namespace

void Sincronizador::solicitarDatos() {
  if (!libre() || !servicios_) return;
  empezarPeticion(QStringLiteral("servicio/getData"));
  if (!agregarClave()) return;
  peticion_ = Peticion::Obtener;
  enviarPeticion(http_->generarPeticion());
}

void Sincronizador::empezarPeticion(const QString& r) {
  avisos_.escribirDetalle(QStringLiteral("Peticion HTTP: ") + kCrLf + QStringLiteral("--"));
  http_->limpiarParams();
  http_->addParam(QStringLiteral("r"), r, kPost);
  http_->addParam(QStringLiteral("idSyA"), dao_->getSyASys(), kPost);
}

void Sincronizador::enviarDatos(const QString& datos) {
  if (!libre() || !servicios_) return;
  QString dato = datos.isEmpty() ? servicios_->envio().siguienteLote() : datos;
  if (dato == QLatin1String("null")) {
    avisos_.escribirDetalle(QStringLiteral("No hay datos para enviar"));
    return;
  }
  empezarPeticion(QStringLiteral("servicio/setData"));
  http_->addParam(QStringLiteral("dato"), dato, kPost);
  if (!agregarClave()) return;
  peticion_ = Peticion::Enviar;
  enviarPeticion(http_->generarPeticion());
}

bool Sincronizador::agregarClave() {
  QString clave;
  if (!protegido(QStringLiteral("leer \"") + kClaveServidor + QLatin1Char('"'),
                 [&] { clave = dao_->getVariableEntorno(kClaveServidor).trimmed(); }))
    return false;
  claveEnviada_ = clave;
  // Without a key the request stays exactly as an agent without one sends it.
  if (!clave.isEmpty()) {
    QString valor = QStringLiteral("Bearer ") + clave;
    http_->addParam(QStringLiteral("Authorization"), valor, QStringLiteral("HEADER"));
  }
  return true;
}

bool Sincronizador::prepararTLS() {
  QString archivo;
  if (!protegido(QStringLiteral("leer \"") + kCertificadoCA + QLatin1Char('"'),
                 [&] { archivo = dao_->getVariableEntorno(kCertificadoCA).trimmed(); }))
    return false;
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!archivo.isEmpty()) {
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(archivo, QSsl::Pem);
    if (ca.isEmpty()) {
      errorDeConexion(static_cast<int>(QAbstractSocket::SslInvalidUserDataError),
                      QStringLiteral("No se pudo leer el certificado de autoridad \"%1\" (%2): no se conecta sin verificar el servidor")
                          .arg(archivo, kCertificadoCA));
      return false;
    }
    c.addCaCertificates(ca);
  }
  wskConection.setSslConfiguration(c);
  return true;
}

void Sincronizador::enviarPeticion(const QString& peticion) {
  // The key never goes to the console or the log.
  QString visible = peticion;
  if (!claveEnviada_.isEmpty()) visible.replace(claveEnviada_, QStringLiteral("********"));
  avisos_.escribirDetalle(visible + QStringLiteral("--"));
  avisos_.escribirDetalle(QStringLiteral("Conectandose al servidor..."));
  cerrarSocket();
  // Whatever an abandoned exchange left behind must not mix with the new response.
  bufferRespuesta_.clear();
  bytesRespuesta_ = 0;
  if (intercambio_ == Intercambio::Abandonado) intercambio_ = Intercambio::Libre;
  errorTLS_.clear();

  if ((cfg_.tls && !prepararTLS()) || !esperarConexion()) {
    soltarIntercambio();
    peticion_ = Peticion::Ninguna;
    cerrarSocket();
    emit estadoSocketCambiado(static_cast<int>(wskConection.state()));
    return;
  }
  avisos_.escribirDetalle(QStringLiteral("Conectado, enviando datos..."));
  wskConection.write(vb::aWindows1252(peticion));
}

bool Sincronizador::esperarConexion() {
  // The wait lets other events run; its states keep ticks that fall due meanwhile from
  // starting a second request.
  intercambio_ = Intercambio::Conectando;
  bool termino = false;
  QEventLoop bucle;
  QTimer limite;
  limite.setSingleShot(true);
  auto terminar = [&termino, &bucle] {
    termino = true;
    bucle.quit();
  };
  // Over TLS the request waits for the handshake, not just for the connection.
  if (cfg_.tls) connect(&wskConection, &QSslSocket::encrypted, &bucle, terminar);
  else connect(&wskConection, &QTcpSocket::connected, &bucle, terminar);
  connect(&wskConection, &QTcpSocket::errorOccurred, &bucle, terminar);
  connect(&limite, &QTimer::timeout, &bucle, terminar);
  limite.start(cfg_.esperaConexionMs);
  if (cfg_.tls) wskConection.connectToHostEncrypted(cfg_.servidor, cfg_.puerto);
  else wskConection.connectToHost(cfg_.servidor, cfg_.puerto);
  emit estadoSocketCambiado(static_cast<int>(wskConection.state()));
  if (!termino) bucle.exec();
  // Out of the wait: connected, failed, or neither.
  switch (intercambio_) {
    case Intercambio::Conectando:
      intercambio_ = Intercambio::Libre;
      break;
    case Intercambio::Conectado:
      intercambio_ = Intercambio::Esperando;
      break;
    case Intercambio::FalloAlConectar:
      intercambio_ = Intercambio::Fallido;
      break;
    default:
      break;
  }

  // Ended neither by the socket nor by the time limit: the program is quitting.
  if (!termino) return false;
  const bool listo = cfg_.tls ? wskConection.isEncrypted()
                              : intercambio_ == Intercambio::Esperando ||
                                    wskConection.state() == QAbstractSocket::ConnectedState;
  if (intercambio_ != Intercambio::Fallido && !listo) {
    // Neither connected nor failed in time: a silent network.
    errorDeConexion(static_cast<int>(QAbstractSocket::SocketTimeoutError),
                    QStringLiteral("Tiempo de espera agotado al conectar con %1:%2")
                        .arg(cfg_.servidor)
                        .arg(cfg_.puerto));
  }
  return intercambio_ != Intercambio::Fallido;
}

void Sincronizador::cerrarSocket() {
  const QSignalBlocker bloqueo(&wskConection);
  wskConection.abort();
}

void Sincronizador::wskConection_Connect() {
  intercambio_ = esperandoConexion() ? Intercambio::Conectado : Intercambio::Esperando;
  inicioIntercambio_ = reloj_.ahora();
  // The connection is back: the balloon of the last failure no longer holds.
  if (estado_.sinConexion && SysTray_.globoVisible() && SysTray_.globo().titulo == kTituloErrorConexion)
    SysTray_.OcultarGlobo();
  if (estado_.sinConexion) escribirConsola(QStringLiteral("Conexion con %1:%2 restablecida").arg(cfg_.servidor).arg(cfg_.puerto));
  estado_.sinConexion = false;
  estado_.enIntercambio = true;
  actualizarEstado();
}

void Sincronizador::wskConection_DataArrival() {
  const QByteArray datos = wskConection.readAll();
  if (intercambio_ == Intercambio::Abandonado || datos.isEmpty()) return;
  bytesRespuesta_ += datos.size();
  if (bytesRespuesta_ > cfg_.maximoRespuesta) {
    abandonarRespuesta();
    return;
  }
  bufferRespuesta_ += vb::desdeWindows1252(datos);
}

void Sincronizador::abandonarRespuesta() {
  escribirConsola(QStringLiteral("Respuesta del servidor de mas de %1 bytes: se abandona sin procesar")
                      .arg(cfg_.maximoRespuesta));
  intercambio_ = Intercambio::Abandonado;
  peticion_ = Peticion::Ninguna;
  bufferRespuesta_.clear();
  bufferRespuesta_.squeeze();
  cerrarSocket();
  inicioIntercambio_ = QDateTime();
  estado_.enIntercambio = false;
  estado_.respuestaNoUsable = true;
  estado_.anotarError(QStringLiteral("Respuesta del servidor demasiado grande"), reloj_.ahora());
  actualizarEstado();
  comprobarFin();
}

void Sincronizador::wskConection_Close() {
  // Bytes that came with the close have not been announced by readyRead.
  if (wskConection.bytesAvailable() > 0) wskConection_DataArrival();
  if (!bufferRespuesta_.isEmpty()) {
    const QString respuesta = std::exchange(bufferRespuesta_, QString());
    bool valida = false;
    protegido(QStringLiteral("procesar la respuesta"), [&] { valida = procesarRespuesta(respuesta); });
    estado_.respuestaNoUsable = !valida;
    if (valida)
      estado_.ultimoIntercambio = reloj_.ahora();
    else
      estado_.anotarError(QStringLiteral("Respuesta del servidor no procesada"), reloj_.ahora());
  }
  if (esperandoConexion()) {
    // Closed while the request waits for its connection: the wait goes on to its end.
    intercambio_ = Intercambio::Conectando;
  } else {
    intercambio_ = Intercambio::Libre;
    peticion_ = Peticion::Ninguna;
  }
  inicioIntercambio_ = QDateTime();
  estado_.enIntercambio = false;
  cerrarSocket();
  actualizarEstado();
  comprobarFin();
}

void Sincronizador::wskConection_Error(QAbstractSocket::SocketError numero) {
  // A normal close by the server: the close event follows and handles it.
  if (numero == QAbstractSocket::RemoteHostClosedError) return;
  // A certificate that fails verification ends the connection; nothing is sent in clear.
  if (numero == QAbstractSocket::SslHandshakeFailedError && !errorTLS_.isEmpty()) {
    errorDeConexion(static_cast<int>(numero),
                    QStringLiteral("No se pudo verificar el certificado del servidor %1:%2: %3")
                        .arg(cfg_.servidor)
                        .arg(cfg_.puerto)
                        .arg(errorTLS_));
    return;
  }
  errorDeConexion(static_cast<int>(numero), descripcionSocket(numero, wskConection.errorString()));
}

void Sincronizador::errorDeConexion(int numero, const QString& descripcion) {
  intercambio_ = esperandoConexion() ? Intercambio::FalloAlConectar : Intercambio::Fallido;
  const QString linea = QStringLiteral("Error de conexion (%1): %2").arg(numero).arg(descripcion);
  // A failure that goes on is one line in the log, not one per attempt.
  if (!estado_.sinConexion || linea != estado_.ultimoError)
    escribirConsola(linea);
  else
    avisos_.escribirDetalle(linea);
  estado_.anotarError(linea, reloj_.ahora());
  estado_.sinConexion = true;
  estado_.enIntercambio = false;
  inicioIntercambio_ = QDateTime();
  QString aviso;
  protegido(QStringLiteral("leer \"Mostrar aviso de no conexion\""),
            [&] { aviso = dao_->getVariableEntorno(QStringLiteral("Mostrar aviso de no conexion")); });
  // The setting silences the balloon; the picture and the tip still tell the truth.
  actualizarEstado();
  if (aviso != QLatin1String("0")) SysTray_.ShowBalloonTip(descripcion, 3, kTituloErrorConexion, 30000);
}

bool Sincronizador::procesarRespuesta(const QString& respuesta) {
  http_->convertirRespuesta(respuesta);
  avisos_.escribirDetalle(QStringLiteral("Respuesta: ") + QStringLiteral("--"));
  avisos_.escribirDetalle(normalizarSaltos(respuesta) + kCrLf + QStringLiteral("--"));
  const QString valor = http_->getBodyData(QStringLiteral("dato"));
  const int codigo = http_->getResponseCode();
  if (servicios_) {
    bool ok = false;
    const qint64 limite = http_->getHeaderData(QString::fromLatin1(kCabeceraLimiteCuerpo)).trimmed().toLongLong(&ok);
    if (ok) servicios_->envio().anunciarLimite(limite);
    // Whether the server took the batch decides the size of the next ones.
    if (peticion_ == Peticion::Enviar) servicios_->envio().respuesta(codigo, primeraLineaCuerpo(respuesta));
  }
  if (codigo != 200) {
    escribirConsola(QStringLiteral("Ninguna accion realizada"));
    return false;
  }
  if (valor.size() < 3) return true;
  const JsonValor lista = leerJSON(valor);
  const QString errores = getErroresJSON();
  if (!errores.isEmpty()) {
    escribirConsola(errores);
    return false;
  }
  if (!servicios_) return false;
  switch (peticion_) {
    case Peticion::Obtener:
      servicios_->cola().setComunicacion(lista);
      if (lista.cantidad() > 0) escribirConsola(QStringLiteral("Recibidos %1 registros del servidor").arg(lista.cantidad()));
      break;
    case Peticion::Enviar:
      servicios_->cola().marcarEnviados(lista);
      if (lista.cantidad() > 0) escribirConsola(QStringLiteral("El servidor acepto %1 registros enviados").arg(lista.cantidad()));
      break;
    case Peticion::Ninguna:
      break;
  }
  return true;
}
