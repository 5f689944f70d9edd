#include "apply/aplicador_comunicaciones.h"

#include <QElapsedTimer>
#include <optional>
#include <unordered_map>
#include <utility>

#include "apply/campos_registro.h"
#include "apply/manejador_catalogo.h"
#include "apply/manejador_movimientos.h"
#include "apply/operaciones_terceros.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "core/puertos.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "db/tipos_columna.h"
#include "queue/registros_fallidos.h"
#include "queue/tablas_registro.h"

namespace {

// Counting from 0, CampoN is column N + 6 of a change record.
constexpr int kPrimerCampo = 7;

// Limits of one batch of applied records between commits.
constexpr int kRegistrosPorLote = 200;
constexpr qint64 kMilisegundosPorLote = 100;

}  // namespace

AplicadorComunicaciones::AplicadorComunicaciones(DAO_Conexion& dao, ColaComunicaciones& cola,
                                                 CargadorEntidades& cargador, OperacionesTerceros& terceros,
                                                 const ValoresPrograma& valores, Reloj& reloj)
    : dao_(dao),
      cola_(cola),
      cargador_(cargador),
      terceros_(terceros),
      valores_(valores),
      reloj_(reloj),
      catalogo_(std::make_unique<ManejadorCatalogo>(dao, cargador)),
      movimientos_(std::make_unique<ManejadorMovimientos>(dao, cargador, *catalogo_, reloj)),
      fallidos_(std::make_unique<RegistrosFallidos>(dao)) {
  using namespace tablaRegistro;
  const auto copia = [this](const db::Recordset& r, const AbrirDestino& destino) { copiarFilaPosicional(r, destino()); };
  registrarManejador(kSucursales, [this](const db::Recordset& r, const AbrirDestino&) { terceros_.aplicarSucursal(r); });
  registrarManejador(kProductos, [this](const db::Recordset& r, const AbrirDestino&) { catalogo_->aplicarProducto(r); });
  registrarManejador(kInsumos, [this](const db::Recordset& r, const AbrirDestino&) { catalogo_->aplicarInsumo(r); });
  registrarManejador(kRecetas, [this](const db::Recordset& r, const AbrirDestino& d) { catalogo_->aplicarReceta(r, d()); });
  registrarManejador(kUsuarios, [this](const db::Recordset& r, const AbrirDestino& d) { terceros_.aplicarUsuario(r, d()); });
  registrarManejador(kMovInvHoy, [this, copia](const db::Recordset& r, const AbrirDestino& d) {
    if (valores_.bloquearRemisionRemota) copia(r, d);
    else movimientos_->aplicarMovimiento(r, d());
  });
  registrarManejador(kTerceros, [](const db::Recordset&, const AbrirDestino&) {});
  for (const int16_t codigo : {kMovInv, kCxPg, kConGen, kReservas}) registrarManejador(codigo, copia);
}

AplicadorComunicaciones::~AplicadorComunicaciones() = default;

void AplicadorComunicaciones::registrarManejador(int tabla, Manejador m) { manejadores_[tabla] = std::move(m); }

void AplicadorComunicaciones::alIniciarPasada(std::function<void()> f) { alIniciar_.push_back(std::move(f)); }

QString AplicadorComunicaciones::tablaDestino(int tabla) { return tablaRegistro::tablaLocal(tabla); }

void AplicadorComunicaciones::aplicarComunicacion() {
  for (const auto& f : alIniciar_) f();
  const std::unordered_map<int32_t, QString> fallaron = fallidos_->contextos();
  if (!fallaron.empty()) fallidos_->limpiarHuerfanos();
  // A received value longer than the column it lands in is cut to fit, with a console line.
  const db::RecorteTextos recorte([this](const QString& m) { dao_.avisos().escribirConsola(m); });
  const QString sitio = dao_.getSyASys();
  // Records set aside, and failed ones whose next attempt is not due, wait.
  // The selected rows are read into memory: deleting a record does not disturb the walk.
  QStringList excluidos;
  for (const int16_t codigo : tablaRegistro::kNoSeleccionados) excluidos << QStringLiteral("Tabla <> %1").arg(codigo);
  auto rs = dao_.Query(QStringLiteral("SELECT * FROM COMUNICACIONES WHERE FUNCION <> 'X' AND DESTINO = ? AND (") +
                           excluidos.join(QStringLiteral(" and ")) + QStringLiteral(") AND ID NOT IN (") +
                           RegistrosFallidos::subconsultaEnEspera() + QStringLiteral(") ORDER BY TABLA, id"),
                       {Variant(sitio), Variant(RegistrosFallidos::textoFecha(reloj_.ahora()))});
  // Records are committed in batches: one commit (one flush to disk) per record would cap the
  // pass at the disk's flush rate. Each record still runs in its own savepoint, so a failing
  // record is undone alone, and a crash before a batch's commit leaves all of its records
  // untouched for the next pass. Batches are short so that the point-of-sale program never
  // waits long for the write lock.
  std::optional<Transaccion> lote;
  QElapsedTimer duracionLote;
  int enLote = 0;
  auto confirmarLote = [&] {
    lote->commit();
    lote.reset();
    // Only now is the work of the batch's records kept: tell the user.
    for (const auto& accion : std::exchange(accionesLote_, {})) accion();
  };
  accionesLote_.clear();
  for (; !DAO_Conexion::RsVacio(rs); rs->moveNext()) {
    if (!lote) {
      lote.emplace(dao_);
      duracionLote.start();
      enLote = 0;
    }
    const db::Recordset& registro = *rs;
    const int32_t id = vb::CLng(registro.value(QStringLiteral("id")));
    const auto fallo = fallaron.find(id);
    const bool yaFallo = fallo != fallaron.end();
    actual_ = ContextoRegistro{id, yaFallo && !fallo->second.isEmpty(), yaFallo ? fallo->second : QString(), QString()};
    accionesRegistro_.clear();
    try {
      Transaccion t(dao_);
      aplicarRegistro(registro, vb::CLng(registro.value(QStringLiteral("Tabla"))));
      dao_.comando(QStringLiteral("DELETE FROM COMUNICACIONES WHERE ID = ?"), {Variant(id)});
      if (yaFallo) fallidos_->olvidar(id);
      t.commit();
      for (auto& accion : accionesRegistro_) accionesLote_.push_back(std::move(accion));
      terminarRegistro();
    } catch (const ErrorVB& e) {
      // Rolled back: the record stays, and is tried again later.
      accionesRegistro_.clear();
      terminarRegistro();
      registrarFallo(registro, QStringLiteral("error ") + QString::number(e.numero()) + QStringLiteral(" ") + e.descripcion());
    }
    if (++enLote >= kRegistrosPorLote || duracionLote.elapsed() >= kMilisegundosPorLote) confirmarLote();
  }
  if (lote) confirmarLote();
  if (rs && rs->isOpen()) DAO_Conexion::CerrarRs(rs);

  dao_.comandoDatos(QStringLiteral("DELETE FROM COMUNICACIONES WHERE DESTINO = ? AND FUNCION = 'X' "),
                    {Variant(dao_.getSyASys())});
}

void AplicadorComunicaciones::terminarRegistro() {
  for (const auto& f : alTerminar_) f();
}

void AplicadorComunicaciones::registrarFallo(const db::Recordset& registro, const QString& error) {
  const RegistrosFallidos::Fallo f =
      fallidos_->registrarFallo(actual_.id, error, reloj_.ahora(), actual_.contexto, actual_.referencia);
  QString quien = QStringLiteral("Registro %1 (tabla %2, origen %3, Campo1 \"%4\")")
                      .arg(actual_.id)
                      .arg(campos::texto(registro, QStringLiteral("Tabla")), campos::texto(registro, QStringLiteral("Origen")),
                           vb::Left(campos::texto(registro, QStringLiteral("Campo1")), 60));
  if (f.apartado) {
    dao_.avisos().escribirConsola(QStringLiteral("%1 apartado tras %2 intentos: %3").arg(quien).arg(f.intentos).arg(error));
  } else {
    dao_.avisos().escribirConsola(QStringLiteral("%1 no aplicado (intento %2 de %3; el siguiente a las %4): %5")
                                      .arg(quien)
                                      .arg(f.intentos)
                                      .arg(RegistrosFallidos::kMaximoIntentos)
                                      .arg(f.proximoIntento.toString(QStringLiteral("HH:mm:ss")), error));
  }
}

void AplicadorComunicaciones::despuesDeConfirmar(std::function<void()> f) { accionesRegistro_.push_back(std::move(f)); }

void AplicadorComunicaciones::alTerminarRegistro(std::function<void()> f) { alTerminar_.push_back(std::move(f)); }

void AplicadorComunicaciones::aplicarRegistro(const db::Recordset& registro, int tabla) {
  // A request record is only retired.
  if (campos::numeroOCero(registro.value(QStringLiteral("Servicio"))) == 1) return;
  const QString nombreTabla = tablaDestino(tabla);
  if (nombreTabla.isEmpty()) return;

  // The local table, opened for adding rows (no rows are read) by the handlers that add them.
  db::RecordsetPtr destino;
  const AbrirDestino abrir = [&]() -> db::Recordset& {
    if (destino) return *destino;
    destino = dao_.QueryUpdate(QStringLiteral("SELECT * FROM ") + nombreTabla + QStringLiteral(" WHERE 1 = 0"));
    if (!destino->isOpen()) errores::lanzar(3704, QStringLiteral("No se pudo abrir la tabla ") + nombreTabla);
    return *destino;
  };
  const auto m = manejadores_.find(tabla);
  if (m == manejadores_.end()) errores::lanzar(3265, QStringLiteral("Sin manejador para la tabla ") + QString::number(tabla));
  m->second(registro, abrir);
}

void AplicadorComunicaciones::copiarFilaPosicional(const db::Recordset& registro, db::Recordset& destino) {
  destino.addNew();
  for (int i = 0; i < destino.fieldCount(); ++i) {
    if (destino.fieldAttributes(i) == db::kAtributosAutonumerico) continue;
    const int fuente = i + kPrimerCampo;
    if (fuente >= registro.fieldCount()) break;
    const Variant v = registro.fieldValue(fuente);
    if (campos::esVacio(v)) continue;
    try {
      destino.setValue(i, v);
    } catch (const ErrorVB& e) {
      dao_.avisos().escribirConsola(QStringLiteral("Columna ") + destino.fieldName(i) + QStringLiteral(" omitida: ") +
                                    e.descripcion());
    }
  }
  destino.update();
}
