// What the agent knows about its own health: the site, the writability of the database, the
// queue counts, the tray picture and tip, the log's state lines and the state file that the
// status command reads.
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include "app/bitacora.h"
#include "app/sincronizador.h"
#include "core/errores.h"
#include "db/clase_error.h"
#include "db/dao_conexion.h"
#include "queue/contadores_cola.h"
#include "tray/cls_systray.h"

namespace {

// How often the state file is rewritten when only the time of the last exchange changed.
constexpr int kSegundosEntreEstados = 30;

}  // namespace

void Sincronizador::anotarErrorBase(const ErrorVB& error) {
  const QString motivo = db::motivoNoEscribible(error);
  if (motivo.isEmpty()) return;
  estado_.baseNoEscribible = motivo;
  errorBaseDesdeSondeo_ = true;
  estado_.anotarError(
      QStringLiteral("Base de datos no escribible (%1): %2").arg(error.numero()).arg(error.descripcion()),
      reloj_.ahora());
}

void Sincronizador::sondearBase() {
  const QString sitio = dao_->getSyASys();
  estado_.sitio = sitio;
  try {
    estado_.nombreSitio = dao_->getNombreCliente();
  } catch (const ErrorVB&) {
    // A site without the setting is shown by its identifier.
    estado_.nombreSitio.clear();
  }
  if (bitacora_ && cfg_.rutaBitacora.isEmpty()) bitacora_->abrir(Bitacora::rutaPorDefecto(sitio));

  // Taking the write lock and letting it go tells a read-only file without writing anything.
  try {
    Transaccion prueba(*dao_);
  } catch (const ErrorVB& e) {
    anotarErrorBase(e);
  }
  if (!errorBaseDesdeSondeo_) estado_.baseNoEscribible.clear();
  errorBaseDesdeSondeo_ = false;

  estado_.contadores = contarCola(*dao_, sitio);
}

void Sincronizador::actualizarEstado() {
  const VistaEstado v = estado_.vista();
  if (v != vistaMostrada_) {
    SysTray_.SetIcon(v.icono, v.tip);
    vistaMostrada_ = v;
  }
  const QString resumen = estado_.resumen();
  const bool cambio = resumen != resumenAnotado_;
  if (cambio) {
    escribirConsola(QStringLiteral("Estado: ") + resumen);
    resumenAnotado_ = resumen;
  }
  guardarEstado(cambio);
}

QString Sincronizador::rutaEstado() const {
  if (!cfg_.rutaEstado.isEmpty()) return cfg_.rutaEstado;
  if (estado_.sitio.isEmpty()) return QString();
  return Bitacora::carpetaEstado() + QLatin1Char('/') + estado_.sitio + QStringLiteral(".estado");
}

void Sincronizador::guardarEstado(bool ahora) {
  const QString ruta = rutaEstado();
  if (ruta.isEmpty()) return;
  const QDateTime momento = reloj_.ahora();
  if (!ahora && estadoGuardado_.isValid() && estadoGuardado_.secsTo(momento) < kSegundosEntreEstados) return;
  estadoGuardado_ = momento;
  QJsonObject o = estado_.aJson();
  o[QStringLiteral("guardado")] = momento.toString(Qt::ISODate);
  o[QStringLiteral("baseDatos")] = rutaBaseDatos_;
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  QSaveFile f(ruta);
  const bool ok = f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) >= 0 && f.commit();
  if (!ok && !falloEstadoAvisado_)
    escribirConsola(
        QStringLiteral("No se pudo guardar el archivo de estado %1: %2").arg(ruta, f.errorString()));
  falloEstadoAvisado_ = !ok;
}

void Sincronizador::respuestaVencida() {
  const bool yaFallo = intercambio_ == Intercambio::Fallido;
  cerrarSocket();
  bufferRespuesta_.clear();
  inicioIntercambio_ = QDateTime();
  if (!yaFallo)
    errorDeConexion(static_cast<int>(QAbstractSocket::SocketTimeoutError),
                    QStringLiteral("Tiempo de espera agotado: el servidor %1:%2 no respondio en %3 s")
                        .arg(cfg_.servidor)
                        .arg(cfg_.puerto)
                        .arg(cfg_.esperaRespuestaS));
  intercambio_ = Intercambio::Libre;
  peticion_ = Peticion::Ninguna;
  ticsEspera_ = 0;
  estado_.enIntercambio = false;
  actualizarEstado();
}
