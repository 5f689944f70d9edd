/*
 * Translates one Jet (Access) SQL statement into SQLite SQL, together with the parameter names and
 * the column each placeholder feeds. traducirJet builds a Traductor, whose traducir method
 * tokenizes the text and then rewrites the token vector t_ in successive passes. These cover
 * function renames and constants, wrapping of "&" operands, the UPDATE ... JOIN rewrite, table and
 * alias collection, typing of INSERT and SET values and of compared placeholders, case folding,
 * TOP and UNION handling and an optional rowid column. The passes depend on their order, because
 * later ones search for tokens that earlier ones insert or move. Column types come from the
 * caller's BuscarTabla lookup; without it, values and comparisons are left as written, and emitir
 * finally writes the tokens back as text.
 */
#include "db/dialecto_jet.h"

#include <QHash>
#include <QRegularExpression>
#include <optional>

#include "core/conversiones.h"
#include "core/errores.h"
#include "db/plegado.h"

namespace db {
namespace {

// Passes insert and replace Tok values freely; a token built by ident or simbolo keeps the
// defaults of every other field.
struct Tok {
  enum Tipo { Ident, Cadena, Numero, Param, Op, AbreP, CierraP, Coma, Punto, Otro } t = Otro;
  QString s;          // text as written in the output (identifiers: the bare name)
  bool citado = false;  // identifier written [x], `x` or "x" in the output
  bool fecha = false;   // text literal that was a #date#
  bool amp = false;     // "||" written as Jet's "&"
  int slot = 0;         // placeholder number, 1-based
};

using Toks = std::vector<Tok>;

// Every translation error is ErrorVB number 1, with the detail and the whole statement in its
// text.
[[noreturn]] void errorSintaxis(const QString& detalle, const QString& sql) {
  throw ErrorVB(1, QStringLiteral("Syntax error: %1 [SQL: %2]").arg(detalle, sql));
}

bool esLetra(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// '$' may continue a name but not start one.
bool esLetraNum(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Quoted identifiers never count as keywords, so a column written [Set] or `From` keeps its
// meaning as a name.
bool kw(const Tok& t, const char* palabra) {
  return t.t == Tok::Ident && !t.citado && t.s.compare(QLatin1String(palabra), Qt::CaseInsensitive) == 0;
}

// "==" never reaches here as such: tokenizar writes it as "=".
bool esComparacion(const Tok& t) {
  if (t.t != Tok::Op) return false;
  return t.s == QLatin1String("=") || t.s == QLatin1String("<>") || t.s == QLatin1String("<") || t.s == QLatin1String(">") ||
         t.s == QLatin1String("<=") || t.s == QLatin1String(">=") || t.s == QLatin1String("!=");
}

// #date# literals: Jet reads m/d/y when the year comes last.
QString fechaLiteral(const QString& dentro, const QString& sql) {
  // When the text has the form a/b/yyyy, the first two fields are swapped before leerFecha reads
  // it, and anything after the year, such as a time, is kept; other shapes go to leerFecha as
  // written. The result is the canonical stored date text, and an unreadable date raises a syntax
  // error.
  static const QRegularExpression mdy(QStringLiteral("^\\s*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})(.*)$"));
  QString texto = dentro;
  if (auto m = mdy.match(dentro); m.hasMatch())
    texto = m.captured(2) + QLatin1Char('/') + m.captured(1) + QLatin1Char('/') + m.captured(3) + m.captured(4);
  auto f = vb::leerFecha(texto);
  if (!f) errorSintaxis(QStringLiteral("date in query expression '#%1#'").arg(dentro), sql);
  return textoFechaCanonica(*f);
}

// Each "?" takes a new slot, while a named ":name" reuses the slot of an earlier name with the
// same case-insensitive spelling; nombres gets one entry per slot, empty for "?". Example: "a = :x
// OR b = ? OR c = :X" gives slots 1, 2, 1 and names {"x", ""}.
Toks tokenizar(const QString& sql, std::vector<QString>& nombres) {
  Toks r;
  QHash<QString, int> porNombre;
  const int n = sql.size();
  int i = 0;
  // Reads from just past the opening character at i up to the closing fin, and leaves i just past
  // it. With dobleEscapa, a doubled fin inside stands for one, so 'it''s' reads as it's. A missing
  // closing character raises an error naming the opening one.
  auto leerHasta = [&](QChar fin, bool dobleEscapa) {
    QString v;
    int j = i + 1;
    for (;;) {
      if (j >= n) errorSintaxis(QStringLiteral("unterminated %1").arg(sql.at(i)), sql);
      if (sql.at(j) == fin) {
        if (dobleEscapa && j + 1 < n && sql.at(j + 1) == fin) {
          v += fin;
          j += 2;
          continue;
        }
        break;
      }
      v += sql.at(j++);
    }
    i = j + 1;
    return v;
  };
  while (i < n) {
    const QChar c = sql.at(i);
    if (c.isSpace()) {
      ++i;
      continue;
    }
    Tok t;
    // Double quotes delimit text in Jet, so "x" is a literal here, not a name.
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      t.t = Tok::Cadena;
      t.s = leerHasta(c, true);
    } else if (c == QLatin1Char('[')) {
      t.t = Tok::Ident;
      t.citado = true;
      t.s = leerHasta(QLatin1Char(']'), false);
    } else if (c == QLatin1Char('`')) {
      t.t = Tok::Ident;
      t.citado = true;
      t.s = leerHasta(QLatin1Char('`'), false);
    } else if (c == QLatin1Char('#')) {
      t.t = Tok::Cadena;
      t.s = fechaLiteral(leerHasta(QLatin1Char('#'), false), sql);
      t.fecha = true;
    } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
      int j = i;
      while (j < n && (sql.at(j).isDigit() || sql.at(j) == QLatin1Char('.'))) ++j;
      // The exponent is taken only when a digit follows: "2e5" is one number, but "2e" is the
      // number 2 followed by the name e.
      if (j < n && (sql.at(j) == QLatin1Char('e') || sql.at(j) == QLatin1Char('E'))) {
        int k = j + 1;
        if (k < n && (sql.at(k) == QLatin1Char('+') || sql.at(k) == QLatin1Char('-'))) ++k;
        if (k < n && sql.at(k).isDigit()) {
          j = k;
          while (j < n && sql.at(j).isDigit()) ++j;
        }
      }
      t.t = Tok::Numero;
      t.s = sql.mid(i, j - i);
      i = j;
    } else if (esLetra(c)) {
      int j = i;
      while (j < n && esLetraNum(sql.at(j))) ++j;
      t.t = Tok::Ident;
      t.s = sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('?')) {
      t.t = Tok::Param;
      nombres.emplace_back();
      t.slot = static_cast<int>(nombres.size());
      ++i;
    } else if (c == QLatin1Char(':') && i + 1 < n && esLetra(sql.at(i + 1))) {
      int j = i + 1;
      while (j < n && esLetraNum(sql.at(j))) ++j;
      const QString nombre = sql.mid(i + 1, j - i - 1);
      const QString clave = nombre.toLower();
      t.t = Tok::Param;
      if (auto it = porNombre.find(clave); it != porNombre.end()) {
        t.slot = it.value();
      } else {
        nombres.push_back(nombre);
        t.slot = static_cast<int>(nombres.size());
        porNombre.insert(clave, t.slot);
      }
      i = j;
    } else if (c == QLatin1Char('(')) {
      t.t = Tok::AbreP, t.s = c, ++i;
    } else if (c == QLatin1Char(')')) {
      t.t = Tok::CierraP, t.s = c, ++i;
    } else if (c == QLatin1Char(',')) {
      t.t = Tok::Coma, t.s = c, ++i;
    } else if (c == QLatin1Char('.')) {
      t.t = Tok::Punto, t.s = c, ++i;
    } else if (c == QLatin1Char('&')) {
      // Kept as "||" so that SQLite concatenates; amp marks it for envolverAmpersand.
      t.t = Tok::Op, t.s = QStringLiteral("||"), t.amp = true, ++i;
    } else {
      static const QStringList dobles = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                         QStringLiteral("!="), QStringLiteral("||"), QStringLiteral("==")};
      t.t = Tok::Op;
      const QString dos = sql.mid(i, 2);
      if (dobles.contains(dos)) {
        t.s = dos == QLatin1String("==") ? QStringLiteral("=") : dos;
        i += 2;
      } else {
        t.s = c;
        ++i;
      }
      if (t.s == QLatin1String(";")) continue;  // statement terminators carry nothing
    }
    r.push_back(t);
  }
  return r;
}

// Index of the ')' matching the '(' at abre; when the parentheses never close, the last token
// index, so callers stay within the vector.
int cierre(const Toks& t, int abre) {
  int prof = 0;
  for (int i = abre; i < static_cast<int>(t.size()); ++i) {
    if (t[i].t == Tok::AbreP) ++prof;
    if (t[i].t == Tok::CierraP && --prof == 0) return i;
  }
  return static_cast<int>(t.size()) - 1;
}

// First depth-0 token in [a, b) for which pred holds, or b.
template <typename F>
int buscar(const Toks& t, int a, int b, F pred) {
  // A ')' seen before any '(' makes the depth negative, and nothing matches again until the depth
  // is back at zero.
  int prof = 0;
  for (int i = a; i < b; ++i) {
    if (t[i].t == Tok::AbreP) ++prof;
    else if (t[i].t == Tok::CierraP) --prof;
    else if (prof == 0 && pred(t[i])) return i;
  }
  return b;
}

// Depth-0 comma-separated ranges of [a, b).
std::vector<std::pair<int, int>> partirComas(const Toks& t, int a, int b) {
  // Always at least one range, empty when a == b. Example: the tokens of "x, f(y, z), 1" give
  // three ranges, since the comma inside f(...) is at depth 1.
  std::vector<std::pair<int, int>> r;
  int inicio = a;
  for (;;) {
    const int c = buscar(t, inicio, b, [](const Tok& x) { return x.t == Tok::Coma; });
    r.emplace_back(inicio, c);
    if (c >= b) break;
    inicio = c + 1;
  }
  return r;
}

Tok ident(const QString& s, bool citado = false) {
  Tok t;
  t.t = Tok::Ident;
  t.s = s;
  t.citado = citado;
  return t;
}
Tok simbolo(Tok::Tipo tipo, const QString& s) {
  Tok t;
  t.t = tipo;
  t.s = s;
  return t;
}

// A text literal. SQLite's tokenizer ends a statement at NUL, so a NUL inside the text is
// written as char(0) joined to the pieces around it.
QString literalSql(const QString& s) {
  // Each piece is quoted with its apostrophes doubled: a, NUL, b becomes ('a'||char(0)||'b').
  auto pieza = [](QStringView p) { return QLatin1Char('\'') + p.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); };
  if (!s.contains(QChar(0))) return pieza(s);
  QString r = QStringLiteral("(");
  const auto partes = QStringView(s).split(QChar(0));
  for (qsizetype i = 0; i < partes.size(); ++i) {
    if (i > 0) r += QLatin1String("||char(0)||");
    r += pieza(partes[i]);
  }
  return r + QLatin1Char(')');
}

// Jet names are replaced only when used as a call and not after a '.', so a column named Left or a
// qualified T.Format is untouched.
void renombrarFunciones(Toks& t) {
  static const QHash<QString, QString> nombres = {
      {QStringLiteral("left"), QStringLiteral("jet_left")},     {QStringLiteral("right"), QStringLiteral("jet_right")},
      {QStringLiteral("trim"), QStringLiteral("jet_trim")},     {QStringLiteral("format"), QStringLiteral("jet_format")},
      {QStringLiteral("isnull"), QStringLiteral("jet_isnull")}, {QStringLiteral("mid"), QStringLiteral("jet_mid")}};
  for (size_t i = 0; i < t.size(); ++i) {
    Tok& x = t[i];
    if (x.t != Tok::Ident || x.citado) continue;
    const bool trasPunto = i > 0 && t[i - 1].t == Tok::Punto;
    const bool llamada = i + 1 < t.size() && t[i + 1].t == Tok::AbreP;
    if (llamada && !trasPunto) {
      if (auto it = nombres.find(x.s.toLower()); it != nombres.end()) x.s = it.value();
    } else if (!trasPunto && !llamada) {
      // Jet's True is -1; the single number token produced here is what convertirComparaciones
      // looks for with Boolean columns.
      if (kw(x, "TRUE")) x = simbolo(Tok::Numero, QStringLiteral("-1"));
      else if (kw(x, "FALSE")) x = simbolo(Tok::Numero, QStringLiteral("0"));
      else if (kw(x, "DISTINCTROW")) x.s = QStringLiteral("DISTINCT");
    }
  }
}

// UPDATE T AS I INNER JOIN A AS X ON cond SET ... WHERE w  ->  UPDATE T AS I SET ... FROM A AS X WHERE (cond) AND (w)
void reescribirUpdateJoin(Toks& t) {
  // Example: "UPDATE T AS I INNER JOIN A AS X ON I.k = X.k SET I.v = X.v WHERE X.f = 1" becomes
  // "UPDATE T AS I SET I.v = X.v FROM A AS X WHERE (I.k = X.k) AND (X.f = 1)". The statement is
  // left unchanged when no JOIN comes before SET or the join has no ON.
  const int n = static_cast<int>(t.size());
  const int set = buscar(t, 1, n, [](const Tok& x) { return kw(x, "SET"); });
  const int join = buscar(t, 1, set, [](const Tok& x) { return kw(x, "JOIN"); });
  if (join >= set) return;
  int inicioJoin = join;
  if (inicioJoin > 0 && (kw(t[inicioJoin - 1], "INNER") || kw(t[inicioJoin - 1], "LEFT") || kw(t[inicioJoin - 1], "RIGHT")))
    --inicioJoin;
  const int on = buscar(t, join + 1, set, [](const Tok& x) { return kw(x, "ON"); });
  if (on >= set) return;
  // A further INNER, LEFT or JOIN ends the first ON condition; the joins from there to SET are
  // copied after the FROM table, and only the first join's condition moves to WHERE.
  const int otraJoin = buscar(t, on + 1, set, [](const Tok& x) { return kw(x, "INNER") || kw(x, "LEFT") || kw(x, "JOIN"); });
  const int where = buscar(t, set + 1, n, [](const Tok& x) { return kw(x, "WHERE"); });
  // Everything before the join keywords: UPDATE and the target table with its alias.
  Toks r(t.begin(), t.begin() + inicioJoin);
  r.insert(r.end(), t.begin() + set, t.begin() + where);
  r.push_back(ident(QStringLiteral("FROM")));
  r.insert(r.end(), t.begin() + join + 1, t.begin() + on);
  r.insert(r.end(), t.begin() + otraJoin, t.begin() + set);
  r.push_back(ident(QStringLiteral("WHERE")));
  r.push_back(simbolo(Tok::AbreP, QStringLiteral("(")));
  r.insert(r.end(), t.begin() + on + 1, t.begin() + otraJoin);
  r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
  if (where < n) {
    r.push_back(ident(QStringLiteral("AND")));
    r.push_back(simbolo(Tok::AbreP, QStringLiteral("(")));
    r.insert(r.end(), t.begin() + where + 1, t.end());
    r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
  }
  t = std::move(r);
}

// Words that end a table list, an alias or an operand scan; an unquoted identifier spelled like
// one of them is never taken as a name.
bool esPalabraReservada(const Tok& x) {
  static const char* palabras[] = {"WHERE", "INNER", "LEFT", "RIGHT", "JOIN", "ON", "SET", "ORDER", "GROUP", "UNION", "VALUES",
                                   "SELECT", "HAVING", "LIMIT", "OUTER", "CROSS", "DEFAULT", "EXCEPT", "INTERSECT", "FROM",
                                   "AND", "OR", "NOT", "IN", "EXISTS", "AS", "WHEN", "THEN", "ELSE", "CASE", "BY", "ALL"};
  for (const char* p : palabras)
    if (kw(x, p)) return true;
  return false;
}

// Each table is listed under its own lower-case name as well as under its alias, so both T.x and
// I.x resolve; joins counts JOIN keywords anywhere in the statement, subqueries included.
struct Ambito {
  std::vector<std::pair<QString, QString>> alias;  // alias or table name (lower case) -> table
  std::vector<QString> tablas;                     // in order of appearance
  int joins = 0;
};

// Tables are taken after FROM, JOIN, UPDATE and INTO, subqueries included, and a comma continues
// the list only after FROM. Example: "FROM Pedidos p, Lineas" adds Pedidos and Lineas, with
// pedidos and p naming Pedidos and lineas naming Lineas. A '(' after FROM stops the scan, so a
// derived table adds nothing.
Ambito recogerTablas(const Toks& t) {
  Ambito a;
  const int n = static_cast<int>(t.size());
  for (int i = 0; i < n; ++i) {
    if (kw(t[i], "JOIN")) ++a.joins;
    if (!(kw(t[i], "FROM") || kw(t[i], "JOIN") || kw(t[i], "UPDATE") || kw(t[i], "INTO"))) continue;
    int j = i + 1;
    for (;;) {
      if (j >= n || t[j].t != Tok::Ident || esPalabraReservada(t[j])) break;
      const QString tabla = t[j].s;
      a.tablas.push_back(tabla);
      a.alias.emplace_back(tabla.toLower(), tabla);
      ++j;
      if (j < n && kw(t[j], "AS")) ++j;
      if (j < n && t[j].t == Tok::Ident && !esPalabraReservada(t[j])) {
        a.alias.emplace_back(t[j].s.toLower(), tabla);
        ++j;
      }
      if (j < n && t[j].t == Tok::Coma && kw(t[i], "FROM")) {
        ++j;
        continue;
      }
      break;
    }
  }
  return a;
}

class Traductor {
 public:
  Traductor(const QString& sql, const BuscarTabla& esquema) : sql_(sql), esquema_(esquema) {}

  SentenciaJet traducir(bool pedirRowid, bool plegarTextos) {
    SentenciaJet r;
    // Tokenizing fills the parameter names, and destinos gets one entry per slot before any pass
    // records a column in it.
    t_ = tokenizar(sql_, r.nombresParametro);
    r.destinos.resize(r.nombresParametro.size());
    destinos_ = &r.destinos;
    if (t_.empty()) errorSintaxis(QStringLiteral("empty statement"), sql_);
    renombrarFunciones(t_);
    envolverAmpersand();
    const bool esSelect = kw(t_[0], "SELECT");
    const bool esInsert = kw(t_[0], "INSERT");
    const bool esUpdate = kw(t_[0], "UPDATE");
    r.esConsulta = esSelect;
    r.cambiaEsquema = kw(t_[0], "CREATE") || kw(t_[0], "DROP") || kw(t_[0], "ALTER");
    // Schema statements get only the renames and the "&" wrapping before they are written back.
    if (r.cambiaEsquema) {
      r.sql = emitir(t_);
      return r;
    }
    // The join rewrite comes first so that the SET list ends at the FROM it produces, which
    // convertirSet and rangoSet rely on.
    if (esUpdate) reescribirUpdateJoin(t_);
    ambito_ = recogerTablas(t_);
    // INSERT and SET values are typed before convertirComparaciones, so a placeholder written into
    // a column keeps that write destination even if it is also compared.
    if (esInsert) convertirInsert();
    if (esUpdate) convertirSet();
    convertirComparaciones();
    plegarLiterales();
    // An INSERT, with or without a SELECT, is never folded.
    if (!esInsert && plegarTextos) plegarComparacionesTexto();
    Toks salida;
    if (esSelect) {
      salida = compuesto(t_, 0, static_cast<int>(t_.size()));
    } else if (esInsert) {
      const int sel = buscar(t_, 1, static_cast<int>(t_.size()), [](const Tok& x) { return kw(x, "SELECT"); });
      salida = anidados(t_, 0, sel);
      if (sel < static_cast<int>(t_.size())) {
        Toks resto = compuesto(t_, sel, static_cast<int>(t_.size()));
        salida.insert(salida.end(), resto.begin(), resto.end());
      }
    } else {
      salida = anidados(t_, 0, static_cast<int>(t_.size()));
    }
    r.alias = ambito_.alias;
    // The base table, and the rowid, are reported only for a SELECT over one table with no JOIN; a
    // subquery adds its own tables to the count, so then none is reported.
    if (esSelect && ambito_.tablas.size() == 1 && ambito_.joins == 0) {
      r.tablaBase = ambito_.tablas.front();
      if (pedirRowid) agregarRowid(salida, r);
    }
    r.sql = emitir(salida);
    return r;
  }

 private:
  // Without a lookup every table is unknown, which leaves every value and comparison as written.
  const InfoTabla* tabla(const QString& nombre) { return esquema_ ? esquema_(nombre) : nullptr; }

  // A qualifier names an alias or a table; an unqualified column is taken from the first table, in
  // order of appearance, that has it. Unknown names answer nullptr.
  const InfoColumna* resolverColumna(const QString& calificador, const QString& columna) {
    if (!calificador.isEmpty()) {
      const QString c = calificador.toLower();
      for (const auto& [alias, nombreTabla] : ambito_.alias)
        if (alias == c)
          if (const InfoTabla* ti = tabla(nombreTabla)) return ti->columna(columna);
      return nullptr;
    }
    for (const auto& nombreTabla : ambito_.tablas)
      if (const InfoTabla* ti = tabla(nombreTabla))
        if (const InfoColumna* col = ti->columna(columna)) return col;
    return nullptr;
  }

  // A write destination, once recorded, is never replaced; a read destination is replaced by each
  // later comparison of the same slot.
  void fijarDestino(int slot, const InfoColumna& c, bool escritura) {
    auto& d = (*destinos_)[slot - 1];
    if (d.conocido && d.escritura) return;
    d.conocido = true;
    d.escritura = escritura;
    d.clase = c.clase;
    d.longitud = c.longitud;
    d.columna = c.nombre;
  }

  // A value expression [a, b) written into column c: a placeholder learns its column, a
  // literal is converted now, anything else converts when it runs.
  Toks valorParaColumna(int a, int b, const InfoColumna* c) {
    Toks orig(t_.begin() + a, t_.begin() + b);
    // With no column or an empty expression, there is nothing to convert.
    if (!c || b <= a) return orig;
    if (b - a == 1 && t_[a].t == Tok::Param) {
      fijarDestino(t_[a].slot, *c, true);
      return orig;
    }
    std::optional<Variant> literal;
    if (b - a == 1 && t_[a].t == Tok::Cadena) literal = Variant(t_[a].s);
    if (b - a == 1 && kw(t_[a], "NULL")) return orig;
    if (b - a == 1 && kw(t_[a], "DEFAULT")) return orig;
    const bool conSigno = b - a == 2 && t_[a].t == Tok::Op && (t_[a].s == QLatin1String("-") || t_[a].s == QLatin1String("+")) &&
                          t_[a + 1].t == Tok::Numero;
    // A whole number within 32 bits becomes an integer, anything else a double: "-5" gives -5,
    // while "3000000000" and "1.5" give doubles.
    if ((b - a == 1 && t_[a].t == Tok::Numero) || conSigno) {
      QString texto = conSigno ? t_[a].s + t_[a + 1].s : t_[a].s;
      bool ok = false;
      const qlonglong entero = texto.toLongLong(&ok);
      if (ok && entero >= INT32_MIN && entero <= INT32_MAX) literal = Variant(static_cast<int32_t>(entero));
      else literal = Variant(texto.toDouble());
    }
    // A text too long for its column converts when the statement runs, where it may be cut.
    if (literal && literal->esTexto() && c->longitud > 0 && literal->texto().size() > c->longitud) literal.reset();
    if (literal) {
      const ValorSql v = convertirParaColumna(*literal, c->clase, c->longitud, c->nombre);
      switch (v.tipo) {
        case ValorSql::Nulo: return {ident(QStringLiteral("NULL"))};
        case ValorSql::Entero: return {simbolo(Tok::Numero, QString::number(v.i))};
        case ValorSql::Real: return {simbolo(Tok::Numero, QString::number(v.d, 'g', 17))};
        case ValorSql::Texto: {
          Tok s;
          s.t = Tok::Cadena;
          s.s = v.s;
          return {s};
        }
      }
    }
    // Expressions are converted at run time as jet_conv(class, length, 'column', expr); a column
    // of unknown class keeps the bare expression.
    if (c->clase == ClaseTipo::Desconocido) return orig;
    Toks r = {ident(QStringLiteral("jet_conv")), simbolo(Tok::AbreP, QStringLiteral("(")),
              simbolo(Tok::Numero, QString::number(static_cast<int>(c->clase))), simbolo(Tok::Coma, QStringLiteral(",")),
              simbolo(Tok::Numero, QString::number(c->longitud)), simbolo(Tok::Coma, QStringLiteral(","))};
    Tok nombre;
    nombre.t = Tok::Cadena;
    nombre.s = c->nombre;
    r.push_back(nombre);
    r.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
    r.insert(r.end(), orig.begin(), orig.end());
    r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
    return r;
  }

  void convertirInsert() {
    const int n = static_cast<int>(t_.size());
    int i = 1;
    if (i < n && kw(t_[i], "INTO")) ++i;
    if (i >= n || t_[i].t != Tok::Ident) return;
    const InfoTabla* ti = tabla(t_[i].s);
    ++i;
    if (!ti) return;
    std::vector<const InfoColumna*> columnas;
    if (i < n && t_[i].t == Tok::AbreP) {
      const int fin = cierre(t_, i);
      // A listed column that is not a single name gets no column, so its value is left as written.
      for (auto [a, b] : partirComas(t_, i + 1, fin)) columnas.push_back(b - a == 1 ? ti->columna(t_[a].s) : nullptr);
      i = fin + 1;
    } else {
      // Without a column list, values match the schema's columns in order; values beyond them get
      // no column.
      for (const auto& c : ti->columnas) columnas.push_back(&c);
    }
    // INSERT ... SELECT and other forms without VALUES are left untouched.
    if (i >= n || !kw(t_[i], "VALUES")) return;
    Toks r(t_.begin(), t_.begin() + i + 1);
    ++i;
    // Each parenthesised row of a multi-row VALUES is converted; tokens between rows, such as
    // commas, are copied.
    while (i < n) {
      if (t_[i].t != Tok::AbreP) {
        r.push_back(t_[i++]);
        continue;
      }
      const int fin = cierre(t_, i);
      r.push_back(t_[i]);
      const auto partes = partirComas(t_, i + 1, fin);
      for (size_t k = 0; k < partes.size(); ++k) {
        if (k > 0) r.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
        Toks v = valorParaColumna(partes[k].first, partes[k].second, k < columnas.size() ? columnas[k] : nullptr);
        r.insert(r.end(), v.begin(), v.end());
      }
      r.push_back(t_[fin]);
      i = fin + 1;
    }
    t_ = std::move(r);
  }

  void convertirSet() {
    const int n = static_cast<int>(t_.size());
    const int set = buscar(t_, 1, n, [](const Tok& x) { return kw(x, "SET"); });
    // The target is the first table collected, which is the UPDATE's own table.
    if (set >= n || ambito_.tablas.empty()) return;
    const InfoTabla* ti = tabla(ambito_.tablas.front());
    const int fin = buscar(t_, set + 1, n, [](const Tok& x) { return kw(x, "WHERE") || kw(x, "FROM"); });
    Toks r(t_.begin(), t_.begin() + set + 1);
    const auto partes = partirComas(t_, set + 1, fin);
    for (size_t k = 0; k < partes.size(); ++k) {
      auto [a, b] = partes[k];
      if (k > 0) r.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
      // The target of an assignment is a bare column name in SQLite.
      if (b - a >= 3 && t_[a].t == Tok::Ident && t_[a + 1].t == Tok::Punto) a += 2;
      const int igual = buscar(t_, a, b, [](const Tok& x) { return x.t == Tok::Op && x.s == QLatin1String("="); });
      r.insert(r.end(), t_.begin() + a, t_.begin() + std::min(igual + 1, b));
      if (igual < b) {
        // A value is typed only when "=" directly follows the column name; a qualified target was
        // trimmed to its bare name just above.
        const InfoColumna* c = (ti && igual == a + 1) ? ti->columna(t_[a].s) : nullptr;
        Toks v = valorParaColumna(igual + 1, b, c);
        r.insert(r.end(), v.begin(), v.end());
      }
    }
    r.insert(r.end(), t_.begin() + fin, t_.end());
    t_ = std::move(r);
  }

  // "column op ?" and "column op 'literal'": the placeholder learns its column; a date or
  // Boolean literal is written in the stored form.
  void convertirComparaciones() {
    const int n = static_cast<int>(t_.size());
    const auto [setA, setB] = rangoSet();
    // The pattern is a name, optionally qualified, a comparison operator, and a single
    // placeholder, text or number that no operator or '.' follows.
    for (int i = 0; i + 2 < n; ++i) {
      if (t_[i].t != Tok::Ident) continue;
      QString calificador;
      QString columna = t_[i].s;
      int op = i + 1;
      if (t_[op].t == Tok::Punto && op + 1 < n && t_[op + 1].t == Tok::Ident) {
        calificador = t_[i].s;
        columna = t_[op + 1].s;
        op += 2;
      }
      if (op + 1 >= n || !esComparacion(t_[op])) continue;
      if (i > setA && i < setB) continue;  // an assignment
      Tok& valor = t_[op + 1];
      if (valor.t != Tok::Param && valor.t != Tok::Cadena && valor.t != Tok::Numero) continue;
      if (op + 2 < n && (t_[op + 2].t == Tok::Op || t_[op + 2].t == Tok::Punto)) continue;  // part of a larger expression
      const InfoColumna* c = resolverColumna(calificador, columna);
      if (!c) continue;
      if (valor.t == Tok::Param) {
        fijarDestino(valor.slot, *c, false);
      } else if (c->clase == ClaseTipo::Booleano && valor.t == Tok::Numero && valor.s == QLatin1String("-1") &&
                 (t_[op].s == QLatin1String("=") || t_[op].s == QLatin1String("<>"))) {
        // True is any value but 0, also the 1 that other SQLite tools write.
        t_[op].s = t_[op].s == QLatin1String("=") ? QStringLiteral("<>") : QStringLiteral("=");
        valor.s = QStringLiteral("0");
      } else if (valor.t == Tok::Cadena && (c->clase == ClaseTipo::Fecha || c->clase == ClaseTipo::Booleano)) {
        // A text literal against a date or Boolean column is rewritten in its stored form: as text
        // for a date, or as a number token when the conversion gives an integer.
        const ValorSql v = convertirParaComparar(Variant(valor.s), c->clase);
        if (v.tipo == ValorSql::Texto) valor.s = v.s;
        else if (v.tipo == ValorSql::Entero) valor = simbolo(Tok::Numero, QString::number(v.i));
      }
    }
  }

  // A literal compared with UCASE(...) or LCASE(...) is folded the same way, so that the
  // comparison ignores case for accented letters too (NOCASE folds only A-Z).
  void plegarLiterales() {
    const int n = static_cast<int>(t_.size());
    // Lower-case name of the call whose ')' is at cierraP, or empty when that parenthesis does not
    // belong to a call.
    auto funcionAntes = [&](int cierraP) -> QString {
      int prof = 0;
      for (int j = cierraP; j >= 0; --j) {
        if (t_[j].t == Tok::CierraP) ++prof;
        if (t_[j].t == Tok::AbreP && --prof == 0) return j > 0 && t_[j - 1].t == Tok::Ident ? t_[j - 1].s.toLower() : QString();
      }
      return QString();
    };
    for (int k = 0; k < n; ++k) {
      if (t_[k].t != Tok::Cadena) continue;
      QString funcion;
      // The literal may follow "UCASE(...) op" or precede "op UCASE(". Example: in UCASE(NOMBRE) =
      // 'Codigo Cliente' the literal becomes 'CODIGO CLIENTE'.
      if (k >= 2 && esComparacion(t_[k - 1]) && t_[k - 2].t == Tok::CierraP) funcion = funcionAntes(k - 2);
      if (funcion.isEmpty() && k + 2 < n && esComparacion(t_[k + 1]) && t_[k + 2].t == Tok::Ident && k + 3 < n &&
          t_[k + 3].t == Tok::AbreP)
        funcion = t_[k + 2].s.toLower();
      if (funcion == QLatin1String("ucase")) t_[k].s = t_[k].s.toUpper();
      else if (funcion == QLatin1String("lcase")) t_[k].s = t_[k].s.toLower();
    }
  }

  // The tokens of an UPDATE's SET list, (SET, WHERE or FROM); (-1, -1) for other statements.
  std::pair<int, int> rangoSet() const {
    // Without SET, both ends come out as the token count, so no index falls inside the range.
    if (t_.empty() || !kw(t_[0], "UPDATE")) return {-1, -1};
    const int n = static_cast<int>(t_.size());
    const int set = buscar(t_, 1, n, [](const Tok& x) { return kw(x, "SET"); });
    return {set, buscar(t_, set + 1, n, [](const Tok& x) { return kw(x, "WHERE") || kw(x, "FROM"); })};
  }

  // Jet's "&" joins Null as empty text and whole numbers without ".0": each term next to
  // it goes through jet_amp.
  void envolverAmpersand() {
    // Example: a & b & 'x' becomes jet_amp(a) || jet_amp(b) || 'x'. At the second "&", its left
    // term is already the jet_amp(b) call and is not wrapped again, and a lone text literal is
    // never wrapped.
    for (int k = 0; k < static_cast<int>(t_.size()); ++k) {
      if (!(t_[k].t == Tok::Op && t_[k].amp)) continue;
      const int ini = inicioTermino(k);
      const bool literal = ini == k - 1 && t_[ini].t == Tok::Cadena;
      if (ini < k && !literal && !(t_[ini].t == Tok::Ident && t_[ini].s == QLatin1String("jet_amp") && cierre(t_, ini + 1) == k - 1))
        k += envolverEn(ini, k);
      const int fin = finTermino(k + 1);
      if (fin > k + 1 && !(fin == k + 2 && t_[k + 1].t == Tok::Cadena)) envolverEn(k + 1, fin);
    }
  }

  // Wraps [a, b) in jet_amp(...); answers the number of tokens added.
  int envolverEn(int a, int b) {
    Toks r(t_.begin(), t_.begin() + a);
    agregarLlamada(r, QStringLiteral("jet_amp"), Toks(t_.begin() + a, t_.begin() + b));
    r.insert(r.end(), t_.begin() + b, t_.end());
    t_ = std::move(r);
    return 3;
  }

  // One primary before fin: a name (qualified or not), a literal, a parameter, a call or a
  // parenthesised expression.
  int inicioTermino(int fin) {
    // Returns fin when no term comes before it, which callers take as nothing to wrap.
    const int j = fin - 1;
    if (j < 0) return fin;
    if (t_[j].t == Tok::CierraP) {
      int p = 0;
      int i = j;
      for (; i >= 0; --i) {
        if (t_[i].t == Tok::CierraP) ++p;
        if (t_[i].t == Tok::AbreP && --p == 0) break;
      }
      if (i < 0) return fin;
      // A name before the parenthesis makes it a call included in the term, unless the name is a
      // keyword such as IN.
      if (i > 0 && t_[i - 1].t == Tok::Ident && !esPalabraReservada(t_[i - 1])) --i;
      return i;
    }
    if (!esTermino(t_[j])) return fin;
    if (j >= 2 && t_[j - 1].t == Tok::Punto && t_[j - 2].t == Tok::Ident) return j - 2;
    return j;
  }

  int finTermino(int ini) {
    const int n = static_cast<int>(t_.size());
    if (ini >= n) return ini;
    // A term after "&" is a parenthesised expression, a call, a qualified name or a single term;
    // anything else gives ini, meaning nothing to wrap.
    if (t_[ini].t == Tok::AbreP) return cierre(t_, ini) + 1;
    if (t_[ini].t == Tok::Ident && !esPalabraReservada(t_[ini]) && ini + 1 < n && t_[ini + 1].t == Tok::AbreP)
      return cierre(t_, ini + 1) + 1;
    if (t_[ini].t == Tok::Ident && ini + 2 < n && t_[ini + 1].t == Tok::Punto) return ini + 3;
    return esTermino(t_[ini]) ? ini + 1 : ini;
  }

  // Text comparisons (=, <>, <, >, LIKE, IN) ignore the case of every Windows-1252 letter:
  // both operands are compared in their folded form (jet_plegar); "a = b" first compares the
  // lookup keys of both sides (claveTextoSql), which an index on the column's key serves. A
  // comparison is of text when one side is a text column, or when one side is a text literal
  // and no side is a column of another type. The assignments of an UPDATE's SET are left alone.
  void plegarComparacionesTexto() {
    int prof = 0;
    for (int k = 0; k < static_cast<int>(t_.size()); ++k) {
      if (t_[k].t == Tok::AbreP) ++prof;
      if (t_[k].t == Tok::CierraP) --prof;
      const bool like = kw(t_[k], "LIKE");
      const bool en = kw(t_[k], "IN");
      if (!esComparacion(t_[k]) && !like && !en) continue;
      // Only comparisons at depth 0 can be SET assignments; deeper ones, such as those inside a
      // subquery used as a value, are folded.
      if (prof == 0) {
        const auto [setA, setB] = rangoSet();  // recomputed: rewrites move it
        if (k > setA && k < setB) continue;
      }
      int finIzq = k;  // the left operand ends before this
      // NOT LIKE and NOT IN keep NOT with the operator, so the left operand ends before it.
      if ((like || en) && finIzq > 0 && kw(t_[finIzq - 1], "NOT")) --finIzq;
      const int ini = inicioOperando(finIzq);
      if (ini >= finIzq) continue;
      if (en) {
        k = plegarLista(ini, finIzq, k);
        continue;
      }
      const int fin = finOperando(k + 1);
      if (fin <= k + 1) continue;
      const int izq = claseOperando(ini, finIzq);
      const int der = claseOperando(k + 1, fin);
      // Example: a text column against anything folds, and a parameter against 'x' (0 and 2)
      // folds. A number column against 'x' (-1) does not, nor does a parameter against a parameter
      // (0 and 0).
      if (!(izq == 1 || der == 1 || ((izq == 2 || der == 2) && izq >= 0 && der >= 0))) continue;
      const Toks a(t_.begin() + ini, t_.begin() + finIzq);
      const Toks op(t_.begin() + finIzq, t_.begin() + k + 1);
      const Toks b(t_.begin() + k + 1, t_.begin() + fin);
      Toks r(t_.begin(), t_.begin() + ini);
      const bool igual = op.size() == 1 && op[0].s == QLatin1String("=");
      // "a = b" becomes "(key(a) = key(b) AND jet_plegar(a) = jet_plegar(b))"; other operators
      // become "jet_plegar(a) op jet_plegar(b)".
      if (igual) {
        r.push_back(simbolo(Tok::AbreP, QStringLiteral("(")));
        agregarClave(r, a);
        r.push_back(simbolo(Tok::Op, QStringLiteral("=")));
        agregarClave(r, b);
        r.push_back(ident(QStringLiteral("AND")));
      }
      agregarPlegado(r, a, like);
      r.insert(r.end(), op.begin(), op.end());
      agregarPlegado(r, b, like);
      if (igual) r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
      const int nuevoK = static_cast<int>(r.size()) - 1;
      r.insert(r.end(), t_.begin() + fin, t_.end());
      t_ = std::move(r);
      k = nuevoK;  // what follows is past both operands, at the same depth
    }
  }

  // "x IN (a, b)": x and every element folded; a subquery is left as it is.
  int plegarLista(int ini, int finIzq, int k) {
    const int n = static_cast<int>(t_.size());
    // With no list or with a subquery, k comes back unchanged, and the '(' is then counted
    // normally by the caller.
    if (k + 1 >= n || t_[k + 1].t != Tok::AbreP || (k + 2 < n && kw(t_[k + 2], "SELECT"))) return k;
    const int cierraP = cierre(t_, k + 1);
    const auto partes = partirComas(t_, k + 2, cierraP);
    int clase = claseOperando(ini, finIzq);
    for (auto [a, b] : partes) {
      const int c = claseOperando(a, b);
      // A non-text column or a date in x or in any element leaves the whole IN as it is; so does a
      // list with no text at all.
      if (c < 0 || clase < 0) return cierraP;
      clase = std::max(clase, c);
    }
    if (clase == 0) return cierraP;
    Toks r(t_.begin(), t_.begin() + ini);
    agregarLlamada(r, QStringLiteral("jet_plegar"), Toks(t_.begin() + ini, t_.begin() + finIzq));
    r.insert(r.end(), t_.begin() + finIzq, t_.begin() + k + 2);
    for (size_t p = 0; p < partes.size(); ++p) {
      if (p > 0) r.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
      agregarLlamada(r, QStringLiteral("jet_plegar"), Toks(t_.begin() + partes[p].first, t_.begin() + partes[p].second));
    }
    // The index of the list's ')' in the new vector; the caller's ++k steps over it, and since the
    // matching '(' was skipped too, the depth count stays even.
    const int nuevoK = static_cast<int>(r.size());
    r.insert(r.end(), t_.begin() + cierraP, t_.end());
    t_ = std::move(r);
    return nuevoK;
  }

  // jet_plegar(x), or for LIKE jet_plegar(x, 1), which keeps trailing spaces.
  static void agregarPlegado(Toks& r, const Toks& operando, bool like) {
    Toks argumentos = operando;
    if (like) {
      argumentos.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
      argumentos.push_back(simbolo(Tok::Numero, QStringLiteral("1")));
    }
    agregarLlamada(r, QStringLiteral("jet_plegar"), argumentos);
  }

  static void agregarLlamada(Toks& r, const QString& funcion, const Toks& argumentos) {
    r.push_back(ident(funcion));
    r.push_back(simbolo(Tok::AbreP, QStringLiteral("(")));
    r.insert(r.end(), argumentos.begin(), argumentos.end());
    r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
  }

  // The tokens of claveTextoSql(operando).
  static void agregarClave(Toks& r, const Toks& operando) {
    // Opens one replace( per step of kPasosClave, then builds hex(upper(rtrim(x))) inside them;
    // each step below closes one replace with its from and to texts.
    for (size_t i = 0; i < std::size(kPasosClave); ++i) {
      r.push_back(ident(QStringLiteral("replace")));
      r.push_back(simbolo(Tok::AbreP, QStringLiteral("(")));
    }
    Toks recortado;
    agregarLlamada(recortado, QStringLiteral("rtrim"), operando);
    Toks mayusculas;
    agregarLlamada(mayusculas, QStringLiteral("upper"), recortado);
    agregarLlamada(r, QStringLiteral("hex"), mayusculas);
    for (const auto& p : kPasosClave) {
      Tok de;
      de.t = Tok::Cadena;
      de.s = QLatin1String(p.de);
      Tok a = de;
      a.s = QLatin1String(p.a);
      r.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
      r.push_back(de);
      r.push_back(simbolo(Tok::Coma, QStringLiteral(",")));
      r.push_back(a);
      r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
    }
  }

  // 1: a text column; -1: a column of another type (or a date or Boolean); 2: a text
  // literal; 0: anything else (numbers, parameters, expressions).
  int claseOperando(int a, int b) {
    // A #date# literal counts as a non-text value, so it prevents folding.
    if (b - a == 1 && t_[a].t == Tok::Cadena) return t_[a].fecha ? -1 : 2;
    // A call of a function that answers text, or a concatenation.
    static const QStringList deTexto = {QStringLiteral("ucase"), QStringLiteral("lcase"), QStringLiteral("cstr"),
                                        QStringLiteral("jet_left"), QStringLiteral("jet_right"), QStringLiteral("jet_mid"),
                                        QStringLiteral("jet_trim"), QStringLiteral("jet_format"), QStringLiteral("ltrim"),
                                        QStringLiteral("rtrim")};
    if (b - a >= 3 && t_[a].t == Tok::Ident && t_[a + 1].t == Tok::AbreP && cierre(t_, a + 1) == b - 1 &&
        deTexto.contains(t_[a].s.toLower()))
      return 2;
    // Any depth-0 "||" makes the operand text, including one that came from "&".
    if (buscar(t_, a, b, [](const Tok& x) { return x.t == Tok::Op && x.s == QLatin1String("||"); }) < b) return 2;
    QString calificador;
    QString columna;
    if (b - a == 1 && t_[a].t == Tok::Ident) columna = t_[a].s;
    else if (b - a == 3 && t_[a].t == Tok::Ident && t_[a + 1].t == Tok::Punto && t_[a + 2].t == Tok::Ident)
      calificador = t_[a].s, columna = t_[a + 2].s;
    if (columna.isEmpty()) return 0;
    const InfoColumna* c = resolverColumna(calificador, columna);
    if (!c) return 0;
    // Text and long text columns are text; every other class, date and Boolean included, gives -1.
    return c->clase == ClaseTipo::Texto || c->clase == ClaseTipo::TextoLargo ? 1 : -1;
  }

  static bool esAritmetico(const Tok& x) {
    return x.t == Tok::Op && (x.s == QLatin1String("||") || x.s == QLatin1String("+") || x.s == QLatin1String("-") ||
                              x.s == QLatin1String("*") || x.s == QLatin1String("/"));
  }
  static bool esTermino(const Tok& x) {
    return x.t == Tok::Cadena || x.t == Tok::Numero || x.t == Tok::Param || (x.t == Tok::Ident && !esPalabraReservada(x));
  }

  // First token of the operand that ends before fin: terms joined by ||, +, -, *, /.
  int inicioOperando(int fin) {
    // Example: for "a.x + 1 = ?", the walk back from "=" passes 1, "+" and a.x and starts at a. A
    // subquery ends the walk with fin, meaning no operand.
    int j = fin - 1;
    for (;;) {
      if (j < 0) return fin;
      int inicio;
      if (t_[j].t == Tok::CierraP) {
        int p = 0;
        inicio = j;
        for (; inicio >= 0; --inicio) {
          if (t_[inicio].t == Tok::CierraP) ++p;
          if (t_[inicio].t == Tok::AbreP && --p == 0) break;
        }
        if (inicio < 0) return fin;
        if (inicio + 1 < fin && kw(t_[inicio + 1], "SELECT")) return fin;
        if (inicio > 0 && t_[inicio - 1].t == Tok::Ident && !esPalabraReservada(t_[inicio - 1])) --inicio;
      } else if (esTermino(t_[j])) {
        inicio = j;
        if (inicio >= 2 && t_[inicio - 1].t == Tok::Punto && t_[inicio - 2].t == Tok::Ident) inicio -= 2;
      } else {
        // A non-term: the operand starts just after it, or is empty.
        return j + 1 < fin ? j + 1 : fin;
      }
      if (inicio > 0 && esAritmetico(t_[inicio - 1]) && inicio >= 2) {
        j = inicio - 2;
        continue;
      }
      return inicio;
    }
  }

  // One past the last token of the operand that starts at ini.
  int finOperando(int ini) {
    // Mirrors inicioOperando to the right; a subquery, or a first token that is no term, answers
    // ini, meaning no operand.
    const int n = static_cast<int>(t_.size());
    int j = ini;
    for (;;) {
      if (j >= n) return ini;
      if (t_[j].t == Tok::AbreP) {
        if (j + 1 < n && kw(t_[j + 1], "SELECT")) return ini;
        j = cierre(t_, j) + 1;
      } else if (t_[j].t == Tok::Ident && !esPalabraReservada(t_[j]) && j + 1 < n && t_[j + 1].t == Tok::AbreP) {
        j = cierre(t_, j + 1) + 1;
      } else if (t_[j].t == Tok::Ident && !esPalabraReservada(t_[j]) && j + 2 < n && t_[j + 1].t == Tok::Punto) {
        j += 3;
      } else if (esTermino(t_[j])) {
        ++j;
      } else {
        return ini;
      }
      if (j < n && esAritmetico(t_[j])) {
        ++j;
        continue;
      }
      return j;
    }
  }

  // A compound SELECT [a, b): TOP n becomes LIMIT n; in a UNION, each part with TOP or
  // ORDER BY is wrapped as a subquery so that both apply to that part alone.
  Toks compuesto(const Toks& t, int a, int b) {
    // Example: "SELECT TOP 3 a FROM T UNION SELECT b FROM U" becomes "SELECT * FROM (SELECT a FROM
    // T LIMIT 3) UNION SELECT b FROM U"; a single SELECT with TOP just gets LIMIT at its end.
    std::vector<std::pair<int, int>> partes;
    std::vector<std::pair<int, int>> uniones;
    int inicio = a;
    for (;;) {
      const int u = buscar(t, inicio, b, [](const Tok& x) { return kw(x, "UNION") || kw(x, "EXCEPT") || kw(x, "INTERSECT"); });
      partes.emplace_back(inicio, u);
      if (u >= b) break;
      int finUnion = u + 1;
      if (finUnion < b && kw(t[finUnion], "ALL")) ++finUnion;
      uniones.emplace_back(u, finUnion);
      inicio = finUnion;
    }
    const bool varias = partes.size() > 1;
    Toks r;
    for (size_t k = 0; k < partes.size(); ++k) {
      auto [pa, pb] = partes[k];
      QString top;
      int saltarDesde = -1;
      if (pa < pb && kw(t[pa], "SELECT")) {
        int j = pa + 1;
        while (j < pb && (kw(t[j], "DISTINCT") || kw(t[j], "ALL"))) ++j;
        // TOP is recognized after SELECT and any DISTINCT or ALL, and only before a number token;
        // both tokens are dropped and the number is reused for LIMIT.
        if (j + 1 < pb && kw(t[j], "TOP") && t[j + 1].t == Tok::Numero) {
          top = t[j + 1].s;
          saltarDesde = j;
        }
      }
      const bool conOrden = buscar(t, pa, pb, [](const Tok& x) { return kw(x, "ORDER"); }) < pb;
      Toks parte;
      if (saltarDesde >= 0) {
        parte = anidados(t, pa, saltarDesde);
        Toks resto = anidados(t, saltarDesde + 2, pb);
        parte.insert(parte.end(), resto.begin(), resto.end());
      } else {
        parte = anidados(t, pa, pb);
      }
      if (!top.isEmpty()) {
        parte.push_back(ident(QStringLiteral("LIMIT")));
        parte.push_back(simbolo(Tok::Numero, top));
      }
      if (varias && (!top.isEmpty() || conOrden)) {
        r.push_back(ident(QStringLiteral("SELECT")));
        r.push_back(simbolo(Tok::Op, QStringLiteral("*")));
        r.push_back(ident(QStringLiteral("FROM")));
        r.push_back(simbolo(Tok::AbreP, QStringLiteral("(")));
        r.insert(r.end(), parte.begin(), parte.end());
        r.push_back(simbolo(Tok::CierraP, QStringLiteral(")")));
      } else {
        r.insert(r.end(), parte.begin(), parte.end());
      }
      if (k < uniones.size()) r.insert(r.end(), t.begin() + uniones[k].first, t.begin() + uniones[k].second);
    }
    return r;
  }

  Toks anidados(const Toks& t, int a, int b) {
    Toks r;
    for (int i = a; i < b; ++i) {
      // Subqueries are translated recursively, so TOP inside them becomes LIMIT too; the min keeps
      // an unbalanced subquery within [a, b).
      if (t[i].t == Tok::AbreP && i + 1 < b && kw(t[i + 1], "SELECT")) {
        const int fin = std::min(cierre(t, i), b - 1);
        r.push_back(t[i]);
        Toks dentro = compuesto(t, i + 1, fin);
        r.insert(r.end(), dentro.begin(), dentro.end());
        r.push_back(t[fin]);
        i = fin;
      } else {
        r.push_back(t[i]);
      }
    }
    return r;
  }

  void agregarRowid(Toks& s, SentenciaJet& r) {
    if (s.empty() || !kw(s[0], "SELECT")) return;
    int j = 1;
    // DISTINCT, GROUP BY and UNION results do not map to single table rows, so no rowid is added
    // to them.
    if (j < static_cast<int>(s.size()) && (kw(s[j], "DISTINCT") || kw(s[j], "ALL"))) return;
    const int grupo = buscar(s, 0, static_cast<int>(s.size()), [](const Tok& x) { return kw(x, "GROUP") || kw(x, "UNION"); });
    if (grupo < static_cast<int>(s.size())) return;
    // The table is named quoted, unless an alias that differs from its name was declared, which is
    // then used unquoted.
    QString calificador = ambito_.tablas.front();
    bool citado = true;
    for (const auto& [alias, nombreTabla] : ambito_.alias)
      if (alias != nombreTabla.toLower()) calificador = alias, citado = false;
    // Inserted as the first selected column, right after SELECT: qualifier.rowid AS the quoted
    // kColumnaRowid name, then a comma.
    Toks extra = {ident(calificador, citado), simbolo(Tok::Punto, QStringLiteral(".")), ident(QStringLiteral("rowid")),
                  ident(QStringLiteral("AS")), ident(QLatin1String(kColumnaRowid), true), simbolo(Tok::Coma, QStringLiteral(","))};
    s.insert(s.begin() + j, extra.begin(), extra.end());
    r.conRowid = true;
  }

  QString emitir(const Toks& t) {
    QString r;
    r.reserve(sql_.size() + 32);
    for (size_t i = 0; i < t.size(); ++i) {
      const Tok& x = t[i];
      // No space at the start, before ')', ',' and '.', after '(' and '.', or between a call's
      // name and its '('; everywhere else, one space.
      const bool sinEspacio = i == 0 || x.t == Tok::CierraP || x.t == Tok::Coma || x.t == Tok::Punto ||
                              t[i - 1].t == Tok::AbreP || t[i - 1].t == Tok::Punto ||
                              (x.t == Tok::AbreP && t[i - 1].t == Tok::Ident && !esPalabraReservada(t[i - 1]));
      if (!sinEspacio) r += QLatin1Char(' ');
      switch (x.t) {
        case Tok::Ident:
          // Quoted names are written in double quotes, with any double quote inside doubled.
          if (x.citado) r += QLatin1Char('"') + QString(x.s).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
          else r += x.s;
          break;
        case Tok::Cadena: {
          r += literalSql(x.s);
          // A text literal beside a comparison operator or after LIKE is compared with NOCASE
          // collation, which ignores case for A-Z only.
          const bool comparado = (i > 0 && esComparacion(t[i - 1])) || (i + 1 < t.size() && esComparacion(t[i + 1])) ||
                                 (i > 0 && kw(t[i - 1], "LIKE"));
          if (comparado) r += QLatin1String(" COLLATE NOCASE");
          break;
        }
        // Placeholders are numbered, so a slot shared by a repeated named parameter binds one
        // value to every place it appears.
        case Tok::Param: r += QLatin1Char('?') + QString::number(x.slot); break;
        default: r += x.s;
      }
    }
    return r;
  }

  QString sql_;
  // A reference to the caller's lookup, which must outlive the Traductor; traducirJet uses it
  // within a single expression.
  const BuscarTabla& esquema_;
  Toks t_;
  Ambito ambito_;
  // Points into the SentenciaJet that traducir is building, and is set at its start.
  std::vector<DestinoParametro>* destinos_ = nullptr;
};

}  // namespace

SentenciaJet traducirJet(const QString& jet, const BuscarTabla& esquema, bool pedirRowid, bool plegarTextos) {
  return Traductor(jet, esquema).traducir(pedirRowid, plegarTextos);
}

}  // namespace db
