/*
 * Keeps a result set's rows, their rowids and a cursor in memory, and for updatable sets turns
 * edits into statements on the base table. Reads go through Impl, whose pos moves over filas. An
 * edit copies the current row, or a blank one for addNew, into pendiente and marks changed columns
 * in cambiado. guardar then writes them with a statement cached on the shared description and
 * reads the row back. Moving the cursor or starting another addNew saves a pending edit first, and
 * sets from recordsetDeTabla start with cargado false until cargar fetches their rows.
 */
#include "db/recordset.h"

#include "core/errores.h"
#include "db/recordset_interno.h"

namespace db {
namespace {

constexpr int kErrorCerrado = 3704;
constexpr int kErrorSinFila = 3021;
constexpr int kErrorNoActualizable = 3251;
constexpr int kErrorCampoNoActualizable = -2147217887;

// Quotes an identifier for SQL, doubling each inner double quote: a"b becomes "a""b".
QString citar(const QString& n) { return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

}  // namespace

// State of one result set; a default Impl is an unopened set with the shared empty description,
// which is why close() resets a set by replacing it.
struct Recordset::Impl {
  enum class Modo { Ninguno, Nuevo, Edicion };

  bool abierto = false;
  bool actualizable = false;
  // Possibly shared with other sets built from the same description; its caches of name indexes,
  // read-back and save statements are filled lazily and are checked against tabla where that
  // matters.
  DescripcionPtr desc = sinColumnas();
  std::vector<std::vector<Variant>> filas;
  // rowids[i] is the rowid of filas[i]; sets from recordsetDeConsulta leave it empty and never
  // read it.
  std::vector<int64_t> rowids;
  int pos = 0;  // -1 at BOF, filas.size() at EOF
  // False only for sets from recordsetDeTabla, until cargar runs.
  bool cargado = true;
  QString tabla;
  Conexion* conexion = nullptr;
  // Expires when the connection that handed it out goes, which con() checks before every use of
  // conexion.
  std::weak_ptr<int> testigo;
  Modo modo = Modo::Ninguno;
  // pendiente holds the whole row being edited or added, already converted to each column's type;
  // cambiado marks which columns a save writes.
  std::vector<Variant> pendiente;
  std::vector<bool> cambiado;
  // Where cancelUpdate puts the cursor back after an abandoned addNew.
  int posAntesDeNuevo = 0;

  static const DescripcionPtr& sinColumnas() {
    static const DescripcionPtr vacia = std::make_shared<DescripcionResultado>();
    return vacia;
  }
  const std::vector<DescripcionCampo>& campos() const { return desc->campos; }

  void exigirAbierto() const {
    if (!abierto) errores::lanzar(kErrorCerrado, QStringLiteral("Operation is not allowed when the object is closed."));
  }
  Conexion& con() const {
    if (!conexion || testigo.expired())
      errores::lanzar(kErrorCerrado, QStringLiteral("Operation is not allowed: the database connection is closed."));
    return *conexion;
  }
  bool enFila() const { return pos >= 0 && pos < static_cast<int>(filas.size()); }

  // A set over a whole table reads its rows at the first use that needs them; a row added
  // meanwhile stays current.
  void cargar() {
    if (cargado) return;
    // Remembers the current row by rowid so the cursor stays on it after reloading: a row of rowid
    // 7 added before loading sits at pos 0 of a one-row list, and after the reload pos becomes the
    // index whose rowid is 7. With no current row pos ends at 0, the first row.
    const int64_t actual = enFila() ? rowids[pos] : -1;
    ResultadoConsulta r = con().leerTabla(tabla, false);
    filas = std::move(r.filas);
    rowids = std::move(r.rowids);
    cargado = true;
    pos = 0;
    for (size_t i = 0; i < rowids.size(); ++i)
      if (rowids[i] == actual) pos = static_cast<int>(i);
  }
  // Loads only when the cursor is not on a row, so a row just added before loading can be read
  // without fetching the table.
  void asegurar() {
    if (!cargado && !enFila()) cargar();
  }
  [[noreturn]] void sinFila() const {
    errores::lanzar(kErrorSinFila, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                                   "Requested operation requires a current record."));
  }
  // Results, including -1 for absent names, are remembered in the description, so each distinct
  // name is searched once per description.
  int indice(const QString& nombre) const {
    if (desc->campos.empty()) return -1;  // the shared description of no columns keeps nothing
    auto& cache = desc->indicesPorNombre;
    if (const auto it = cache.find(nombre); it != cache.end()) return it->second;
    const int i = buscarIndice(nombre);
    cache.emplace(nombre, i);
    return i;
  }
  int buscarIndice(const QString& nombre) const {
    const auto& campos = desc->campos;
    for (size_t i = 0; i < campos.size(); ++i)
      if (campos[i].nombre.compare(nombre, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    // "alias.column" names a column of a join that only one table has.
    const int punto = nombre.lastIndexOf(QLatin1Char('.'));
    // punto > 0 keeps a name starting with a dot out of this fallback; "o.id" then matches a
    // column named id, but never a dotted one such as "c.id".
    if (punto > 0) {
      const QString col = nombre.mid(punto + 1);
      for (size_t i = 0; i < campos.size(); ++i)
        if (!campos[i].nombre.contains(QLatin1Char('.')) && campos[i].nombre.compare(col, Qt::CaseInsensitive) == 0)
          return static_cast<int>(i);
    }
    return -1;
  }
  void guardar();
  const QString& sentenciaGuardar();
  std::vector<Variant> releer(int64_t rowid, const std::vector<Variant>& porDefecto);
};

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

bool Recordset::isOpen() const { return impl_->abierto; }
bool Recordset::updatable() const { return impl_->abierto && impl_->actualizable; }

bool Recordset::eof() const {
  impl_->exigirAbierto();
  // A row being added counts as current, so neither BOF nor EOF is true until it is saved or
  // cancelled.
  if (impl_->modo == Impl::Modo::Nuevo) return false;
  // const_cast because the lazy load changes Impl, although reading EOF does not change the set as
  // seen from outside.
  const_cast<Impl&>(*impl_).asegurar();
  return impl_->pos >= static_cast<int>(impl_->filas.size());
}

bool Recordset::bof() const {
  impl_->exigirAbierto();
  if (impl_->modo == Impl::Modo::Nuevo) return false;
  const_cast<Impl&>(*impl_).asegurar();
  // An empty set is at BOF and at EOF at once.
  return impl_->pos < 0 || impl_->filas.empty();
}

void Recordset::moveNext() {
  impl_->exigirAbierto();
  // A pending edit or new row is saved before the cursor moves; if the save throws, the cursor
  // stays where it was.
  if (impl_->modo != Impl::Modo::Ninguno) update();
  impl_->cargar();
  // Moving past EOF raises; from BOF (pos -1) the cursor reaches the first row.
  if (impl_->pos >= static_cast<int>(impl_->filas.size())) impl_->sinFila();
  ++impl_->pos;
}

void Recordset::movePrevious() {
  impl_->exigirAbierto();
  if (impl_->modo != Impl::Modo::Ninguno) update();
  impl_->cargar();
  // Moving before BOF raises; from EOF the cursor reaches the last row.
  if (impl_->pos < 0 || impl_->filas.empty()) impl_->sinFila();
  --impl_->pos;
}

void Recordset::moveFirst() {
  impl_->exigirAbierto();
  if (impl_->modo != Impl::Modo::Ninguno) update();
  impl_->cargar();
  // On an empty set pos 0 equals filas.size(), so the cursor is at EOF.
  impl_->pos = 0;
}

void Recordset::moveLast() {
  impl_->exigirAbierto();
  if (impl_->modo != Impl::Modo::Ninguno) update();
  impl_->cargar();
  // An empty set also lands on pos 0, which is EOF.
  impl_->pos = impl_->filas.empty() ? 0 : static_cast<int>(impl_->filas.size()) - 1;
}

int Recordset::recordCount() const {
  if (!impl_->abierto) return -1;
  // Counting needs the rows, so this triggers the lazy load.
  const_cast<Impl&>(*impl_).cargar();
  return static_cast<int>(impl_->filas.size());
}

int Recordset::absolutePosition() const {
  if (!impl_->abierto || !impl_->enFila()) return -1;
  const_cast<Impl&>(*impl_).cargar();
  return impl_->pos;
}

int Recordset::fieldCount() const {
  impl_->exigirAbierto();
  return static_cast<int>(impl_->campos().size());
}

const DescripcionCampo& Recordset::field(int i) const {
  impl_->exigirAbierto();
  if (i < 0 || i >= static_cast<int>(impl_->campos().size()))
    errores::lanzar(errores::kElementoNoEncontrado);
  return impl_->campos()[i];
}

QString Recordset::fieldName(int i) const { return field(i).nombre; }
int Recordset::fieldType(int i) const { return field(i).tipo; }
int Recordset::fieldAttributes(int i) const { return field(i).atributos; }

int Recordset::fieldIndex(const QString& nombre) const {
  impl_->exigirAbierto();
  return impl_->indice(nombre);
}

Variant Recordset::fieldValue(int i) const {
  // Called only to check that the set is open and that i is in range; its result is discarded.
  field(i);
  // While editing or adding, reads return the pending, converted values rather than the stored
  // row.
  if (impl_->modo != Impl::Modo::Ninguno) return impl_->pendiente[i];
  const_cast<Impl&>(*impl_).asegurar();
  if (!impl_->enFila()) impl_->sinFila();
  return impl_->filas[impl_->pos][i];
}

Variant Recordset::value(const QString& nombre) const {
  impl_->exigirAbierto();
  const int i = impl_->indice(nombre);
  if (i < 0) errores::lanzar(errores::kElementoNoEncontrado, errores::descripcionEstandar(errores::kElementoNoEncontrado) + QStringLiteral(" (") + nombre + QLatin1Char(')'));
  return fieldValue(i);
}

void Recordset::addNew() {
  impl_->exigirAbierto();
  if (!impl_->actualizable)
    errores::lanzar(kErrorNoActualizable, QStringLiteral("Current Recordset does not support updating."));
  // Saves any earlier pending edit first, so addNew can be called again and again to add rows one
  // after another.
  if (impl_->modo != Impl::Modo::Ninguno) update();
  impl_->posAntesDeNuevo = impl_->pos;
  impl_->modo = Impl::Modo::Nuevo;
  // Every column starts Null and unchanged; columns left unset are left out of the INSERT, so the
  // table's defaults apply to them.
  impl_->pendiente.assign(impl_->campos().size(), Variant::nulo());
  impl_->cambiado.assign(impl_->campos().size(), false);
}

void Recordset::setValue(int i, const Variant& v) {
  const DescripcionCampo& c = field(i);
  if (!impl_->actualizable)
    errores::lanzar(kErrorNoActualizable, QStringLiteral("Current Recordset does not support updating."));
  // Auto-number keys, expression columns (no columnaBase) and columns of another table in a join
  // cannot be written.
  if (c.atributos == kAtributosAutonumerico || c.columnaBase.isEmpty() ||
      c.tablaBase.compare(impl_->tabla, Qt::CaseInsensitive) != 0)
    throw ErrorVB(kErrorCampoNoActualizable, QStringLiteral("Field '%1' cannot be updated.").arg(c.nombre));
  // The first change to an existing row copies it whole into pendiente, so unchanged columns still
  // read back while editing.
  if (impl_->modo == Impl::Modo::Ninguno) {
    impl_->asegurar();
    if (!impl_->enFila()) impl_->sinFila();
    impl_->modo = Impl::Modo::Edicion;
    impl_->pendiente = impl_->filas[impl_->pos];
    impl_->cambiado.assign(impl_->campos().size(), false);
  }
  const DescripcionResultado& d = *impl_->desc;
  // Converting here raises a type mismatch or too-small error at setValue rather than at update;
  // keeping the value as read back from its SQL form shows what the column will hold.
  const ValorSql sql = convertirParaColumna(v, d.clases[i], d.longitudes[i], c.columnaBase);
  impl_->pendiente[i] = variantDe(sql, d.clases[i]);
  impl_->cambiado[i] = true;
}

void Recordset::setValue(const QString& nombre, const Variant& v) {
  impl_->exigirAbierto();
  const int i = impl_->indice(nombre);
  if (i < 0) errores::lanzar(errores::kElementoNoEncontrado, errores::descripcionEstandar(errores::kElementoNoEncontrado) + QStringLiteral(" (") + nombre + QLatin1Char(')'));
  setValue(i, v);
}

// The columns of the base table, read back after a save (defaults, conversions by the
// database); the statement is built once per description.
std::vector<Variant> Recordset::Impl::releer(int64_t rowid, const std::vector<Variant>& porDefecto) {
  const auto& campos = desc->campos;
  auto deLaTabla = [&](size_t i) {
    return !campos[i].columnaBase.isEmpty() && campos[i].tablaBase.compare(tabla, Qt::CaseInsensitive) == 0;
  };
  // Rebuilt when the description's statement was made for another table, since relectura lives on
  // the possibly shared description.
  if (desc->relecturaTabla != tabla || desc->relectura.isEmpty()) {
    QStringList columnas;
    for (size_t i = 0; i < campos.size(); ++i)
      if (deLaTabla(i)) columnas.append(citar(campos[i].columnaBase));
    desc->relecturaTabla = tabla;
    desc->relectura = columnas.isEmpty() ? QString()
                                         : QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columnas.join(QLatin1Char(',')), citar(tabla));
  }
  std::vector<Variant> fila = porDefecto;
  // With no column from the base table nothing is read, and the pending values stand.
  if (desc->relectura.isEmpty()) return fila;
  const auto valores = con().leerFilaNativa(desc->relectura, {ValorSql::entero(rowid)});
  size_t k = 0;
  // valores comes back in the order the statement listed its columns, so k walks only the
  // base-table columns; other columns keep their values from porDefecto.
  for (size_t i = 0; i < campos.size() && k < valores.size(); ++i)
    if (deLaTabla(i)) {
      fila[i] = variantDe(valores[k], desc->clases[i]);
      ++k;
    }
  return fila;
}

// The statement that saves the changed columns, kept per set of columns.
const QString& Recordset::Impl::sentenciaGuardar() {
  // Inserts and updates are cached apart, keyed by the cambiado pattern; both caches hold only for
  // tablaGuardada, so a different table empties them first.
  auto& cache = modo == Modo::Nuevo ? desc->inserciones : desc->actualizaciones;
  auto it = cache.find(cambiado);
  if (it != cache.end() && desc->tablaGuardada == tabla) return it->second;
  if (desc->tablaGuardada != tabla) {
    desc->inserciones.clear();
    desc->actualizaciones.clear();
    desc->tablaGuardada = tabla;
  }
  QStringList columnas;
  // Columns are listed in index order, the same order in which guardar collects their values.
  for (size_t i = 0; i < cambiado.size(); ++i)
    if (cambiado[i]) columnas.append(citar(desc->campos[i].columnaBase));
  QString sql;
  if (modo == Modo::Nuevo) {
    // A new row with no column set inserts defaults only.
    if (columnas.isEmpty()) {
      sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(citar(tabla));
    } else {
      QStringList marcas;
      for (int k = 0; k < columnas.size(); ++k) marcas.append(QStringLiteral("?"));
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(citar(tabla), columnas.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')));
    }
  } else {
    QStringList asignaciones;
    for (const auto& c : columnas) asignaciones.append(c + QStringLiteral(" = ?"));
    // The final ? takes the rowid that guardar appends last; columns b and c changed on table t
    // give UPDATE "t" SET "b" = ?,"c" = ? WHERE rowid = ?.
    sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(citar(tabla), asignaciones.join(QLatin1Char(',')));
  }
  return cache.emplace(cambiado, std::move(sql)).first->second;
}

void Recordset::Impl::guardar() {
  std::vector<ValorSql> valores;
  const DescripcionResultado& d = *desc;
  for (size_t i = 0; i < d.campos.size(); ++i) {
    if (!cambiado[i]) continue;
    // Pending values are converted again to SQL form for binding, in index order to match
    // sentenciaGuardar's columns.
    valores.push_back(convertirParaColumna(pendiente[i], d.clases[i], d.longitudes[i], d.campos[i].columnaBase));
  }
  if (modo == Modo::Nuevo) {
    con().ejecutarNativo(sentenciaGuardar(), valores);
    // The rowid of the insert just run identifies the new row for the read-back, which brings in
    // its auto-number key and defaults.
    const int64_t rowid = con().ultimoRowid();
    filas.push_back(releer(rowid, pendiente));
    rowids.push_back(rowid);
    // The new row is appended at the end and becomes current, whatever order the table itself
    // keeps.
    pos = static_cast<int>(filas.size()) - 1;
  } else {
    // An edit that changed nothing runs no statement.
    if (!valores.empty()) {
      valores.push_back(ValorSql::entero(rowids[pos]));
      con().ejecutarNativo(sentenciaGuardar(), valores);
      filas[pos] = releer(rowids[pos], pendiente);
    }
  }
  // Reached only after the statements returned; if one throws, modo and pendiente are kept, and
  // the edit can be retried or cancelled.
  modo = Modo::Ninguno;
}

void Recordset::update() {
  impl_->exigirAbierto();
  if (!impl_->actualizable)
    errores::lanzar(kErrorNoActualizable, QStringLiteral("Current Recordset does not support updating."));
  // With nothing pending, update does nothing.
  if (impl_->modo == Impl::Modo::Ninguno) return;
  impl_->guardar();
}

void Recordset::cancelUpdate() {
  impl_->exigirAbierto();
  // An abandoned new row restores the cursor; an abandoned edit leaves it on the row, whose stored
  // values were never touched.
  if (impl_->modo == Impl::Modo::Nuevo) impl_->pos = impl_->posAntesDeNuevo;
  impl_->modo = Impl::Modo::Ninguno;
}

bool Recordset::editando() const { return impl_->abierto && impl_->modo != Impl::Modo::Ninguno; }

void Recordset::close() {
  impl_->exigirAbierto();
  // The fresh Impl is unopened, so a second close raises, and the rows and the connection link are
  // dropped.
  impl_ = std::make_unique<Impl>();
}

// A read-only set: with no connection, table or rowids and actualizable false, every edit raises.
RecordsetPtr recordsetDeConsulta(ResultadoConsulta&& r) {
  auto impl = std::make_unique<Recordset::Impl>();
  impl->abierto = true;
  impl->desc = std::move(r.descripcion);
  impl->filas = std::move(r.filas);
  return std::make_unique<Recordset>(std::move(impl));
}

RecordsetPtr recordsetActualizable(Conexion& c, ResultadoConsulta&& r) {
  auto impl = std::make_unique<Recordset::Impl>();
  impl->abierto = true;
  impl->actualizable = true;
  impl->tabla = r.tablaBase;
  impl->conexion = &c;
  impl->testigo = c.testigo();
  impl->desc = std::move(r.descripcion);
  impl->filas = std::move(r.filas);
  impl->rowids = std::move(r.rowids);
  return std::make_unique<Recordset>(std::move(impl));
}

RecordsetPtr recordsetDeTabla(Conexion& c, const QString& tabla) {
  ResultadoConsulta r = c.leerTabla(tabla, true);
  // Uses the table name as the connection's table description spells it, not as the caller wrote
  // it.
  r.tablaBase = c.tabla(tabla)->nombre;
  auto rs = recordsetActualizable(c, std::move(r));
  rs->impl().cargado = false;
  // pos -2 is not a row, so enFila stays false and the first eof, bof or field read calls cargar;
  // an addNew before that remembers -2, and cancelUpdate puts the cursor back off any row.
  rs->impl().pos = -2;
  return rs;
}

}  // namespace db
