/*
 * Turns the agent's conditions into the tray picture, the state line and the tip, and writes and
 * reads them as the state file's JSON. condicion ranks the conditions and returns the first that
 * holds. vista adds the name, the last exchange and the counts within the tip's room. resumen
 * takes only the state line, leaving out a passing exchange. aJson stores that line for the status
 * command, and desdeJson reads the fields back, though it restores neither the counts nor
 * enIntercambio, which aJson does not write.
 */
#include "app/estado_agente.h"

namespace {

// Local time to the second, with no zone; aJson and desdeJson share it so a written time reads
// back, and an empty or malformed field gives an invalid QDateTime.
const QString kFecha = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Keeps t within largo characters, ending with an ellipsis when cut: 40 characters with largo 32
// become the first 31 plus the ellipsis; a room of zero or less gives an empty string.
QString cortar(const QString& t, int largo) {
  if (largo <= 0) return QString();
  return t.size() <= largo ? t : t.left(largo - 1) + QChar(0x2026);
}

}  // namespace

// Goes from the worst condition to the mildest and returns at the first that holds, so a failed
// start hides a pause and a pause hides every error below it; a site with no exchange yet and no
// error shows Desconectado with "Conectando".
VistaEstado EstadoAgente::condicion(bool contarIntercambio) const {
  VistaEstado v;
  // Sets both fields and returns a copy, so each branch is a single return.
  auto poner = [&v](EstadoIcono i, const QString& e) {
    v.icono = i;
    v.estado = e;
    return v;
  };
  if (!arranqueFallido.isEmpty()) return poner(EstadoIcono::Error, QStringLiteral("Sincronizador detenido: ") + arranqueFallido);
  if (pausado) return poner(EstadoIcono::Pausado, QStringLiteral("En pausa"));
  if (!baseNoEscribible.isEmpty())
    return poner(EstadoIcono::Error, QStringLiteral("Base de datos no escribible: ") + baseNoEscribible);
  if (sinConexion) return poner(EstadoIcono::Error, QStringLiteral("Error de conexion"));
  if (respuestaNoUsable) return poner(EstadoIcono::Error, QStringLiteral("Respuesta del servidor no procesada"));
  // Set-aside records give the error picture even while the connection works.
  if (contadores.apartados > 0)
    return poner(EstadoIcono::Error, QStringLiteral("%1 registros apartados").arg(contadores.apartados));
  if (contarIntercambio && enIntercambio) return poner(EstadoIcono::Conectado, QStringLiteral("Conectado"));
  if (ultimoIntercambio.isValid()) return poner(EstadoIcono::Sincronizado, QStringLiteral("Sincronizacion satisfactoria"));
  return poner(EstadoIcono::Desconectado, QStringLiteral("Conectando"));
}

// Without enIntercambio the line does not flip to "Conectado" at every exchange.
QString EstadoAgente::resumen() const { return condicion(false).estado; }

VistaEstado EstadoAgente::vista() const {
  VistaEstado v = condicion(true);
  // An empty site name falls back to the site code; either is cut to 32 characters.
  const QString nombre = cortar(nombreSitio.isEmpty() ? sitio : nombreSitio, 32);
  const QString ultimo = ultimoIntercambio.isValid()
                             ? QStringLiteral("Ultimo intercambio %1").arg(ultimoIntercambio.toString(QStringLiteral("dd/MM HH:mm:ss")))
                             : QStringLiteral("Sin intercambios todavia");
  QString cuentas;
  // A negative porEnviar leaves out the send and apply counts.
  if (contadores.porEnviar >= 0)
    cuentas = QStringLiteral("Por enviar %1, por aplicar %2").arg(contadores.porEnviar).arg(contadores.porAplicar);
  if (contadores.apartados > 0) cuentas += QStringLiteral(", apartados %1").arg(contadores.apartados);
  // The state line takes what room the other lines leave.
  int resto = kLargoTip - ultimo.size() - 1;
  if (!nombre.isEmpty()) resto -= nombre.size() + 1;
  if (!cuentas.isEmpty()) resto -= cuentas.size() + 1;
  QStringList lineas;
  if (!nombre.isEmpty()) lineas << nombre;
  lineas << cortar(v.estado, resto) << ultimo;
  if (!cuentas.isEmpty()) lineas << cuentas;
  v.tip = lineas.join(QLatin1Char('\n'));
  return v;
}

QJsonObject EstadoAgente::aJson() const {
  QJsonObject o;
  o[QStringLiteral("sitio")] = sitio;
  o[QStringLiteral("nombre")] = nombreSitio;
  o[QStringLiteral("estado")] = resumen();
  o[QStringLiteral("arranqueFallido")] = arranqueFallido;
  o[QStringLiteral("pausado")] = pausado;
  o[QStringLiteral("baseNoEscribible")] = baseNoEscribible;
  o[QStringLiteral("sinConexion")] = sinConexion;
  o[QStringLiteral("respuestaNoUsable")] = respuestaNoUsable;
  // An invalid time is written as an empty string, which desdeJson reads back as invalid.
  o[QStringLiteral("ultimoIntercambio")] = ultimoIntercambio.isValid() ? ultimoIntercambio.toString(kFecha) : QString();
  o[QStringLiteral("ultimoError")] = ultimoError;
  o[QStringLiteral("momentoUltimoError")] = momentoUltimoError.isValid() ? momentoUltimoError.toString(kFecha) : QString();
  return o;
}

EstadoAgente EstadoAgente::desdeJson(const QJsonObject& o) {
  EstadoAgente e;
  e.sitio = o.value(QStringLiteral("sitio")).toString();
  e.nombreSitio = o.value(QStringLiteral("nombre")).toString();
  e.arranqueFallido = o.value(QStringLiteral("arranqueFallido")).toString();
  e.pausado = o.value(QStringLiteral("pausado")).toBool();
  e.baseNoEscribible = o.value(QStringLiteral("baseNoEscribible")).toString();
  e.sinConexion = o.value(QStringLiteral("sinConexion")).toBool();
  e.respuestaNoUsable = o.value(QStringLiteral("respuestaNoUsable")).toBool();
  e.ultimoIntercambio = QDateTime::fromString(o.value(QStringLiteral("ultimoIntercambio")).toString(), kFecha);
  e.ultimoError = o.value(QStringLiteral("ultimoError")).toString();
  e.momentoUltimoError = QDateTime::fromString(o.value(QStringLiteral("momentoUltimoError")).toString(), kFecha);
  return e;
}
