/* The grammar of the modelling script: an LALR(1) parser that builds the syntax tree. */
%code requires {
#include "tesselscript/TslVisitor.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>
}

%code {
#include "tesselscript/TslExceptions.h"
#include "tesselscript/TslScanner.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>

// Declared for the shells in TslGrammar.h, which is not included here: the parser's macros
// would turn its yyparse and yyerror into the generated tsl_ functions.
extern TslList<TslPStruct>* gStatementList;

// The bridge to the scanner and the error hook (TslGrammar.cpp): errors are recorded, the
// parse unwinds with its own clean-up of the values on the stack, and yyparse rethrows.
int tsl_lex();
void tsl_error(const char* text);
void TslParserFail(std::exception_ptr error);
// The statement being read is complete: a later error is not its own (TslGrammar.cpp).
void TslStatementDone();
// The syntax error of the token found, what was expected (empty: too much to tell) and where
// (TslGrammar.cpp).
void TslSyntaxError(const std::string& found, const std::string& expected);

namespace {
// Hands over the text of a token value and frees the value.
std::string take(std::string* text);
std::optional<std::string> takeOptional(std::string* text);
// A residue id as the scanner reads it: the chain letter, then the number.
TslResRefStruc* residueRef(std::string* id);
// Seconds of a duration, rounded to nearest with halves to even, held at the int range.
int seconds(double value, double unit);
int truncated(float value);
} // namespace

// The parse stack has room for 200 entries; filling the last one is a parse error.
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
}

%define api.prefix {tsl_}
%define api.token.prefix {TOK_}
/* A syntax error names the token found and, where the grammar can say it, what was expected. */
%define parse.error custom

%union {
  int ival;
  float fval;
  bool bval;
  std::string* text;
  std::vector<std::string>* texts;
  std::vector<int>* ints;
  std::pair<int, int>* intPair;
  std::pair<float, float>* cutoffs;
  TslPStruct* stat;
  TslResRefStruc* resRef;
  TslList<TslResRefStruc>* resRefs;
  TslFGRefStruc* fgRef;
  TslSamplingSize* size;
  TslQueryStruc* query;
  TslList<TslQueryStruc>* queries;
  TslQFunc* func;
  TslFGExp* fgExp;
  TslInputMode* input;
  TslOutputMode* output;
  TslModelFilterStrategy* filter;
  TslModelSorterStrategy* sorter;
  TslList<TslResidueStat::_ResidueStruc>* residueItems;
  TslResidueStat::_ResidueStruc* residueItem;
  TslList<TslConnectStat::_ConnectStruc>* connectItems;
  TslConnectStat::_ConnectStruc* connectItem;
  TslList<TslPairStat::_PairStruc>* pairItems;
  TslPairStat::_PairStruc* pairItem;
  TslList<TslAngleCstStat::_AngleStruc>* angleItems;
  TslAngleCstStat::_AngleStruc* angleItem;
  TslList<TslCycleCstStat::_CycleStruc>* cycleItems;
  TslCycleCstStat::_CycleStruc* cycleItem;
  TslList<TslDistCstStat::_DistStruc>* distItems;
  TslDistCstStat::_DistStruc* distItem;
  TslList<TslRelationCstStat::_RelationStruc>* relationItems;
  TslRelationCstStat::_RelationStruc* relationItem;
  TslList<TslTorsionCstStat::_TorsionStruc>* torsionItems;
  TslTorsionCstStat::_TorsionStruc* torsionItem;
  TslList<TslAddPdbStat::_FileStruc>* fileItems;
  TslAddPdbStat::_FileStruc* fileItem;
  TslList<TslBacktrackExpr::_GenBTStruc>* btItems;
  TslBacktrackExpr::_GenBTStruc* btItem;
  TslList<TslLibraryExpr::_LibStruc>* libOps;
  TslLibraryExpr::_LibStruc* libOp;
  TslSproutQueries* sproutQueries;
  TslSproutQueries::_ItemStruc* sproutItem;
}


%token <ival> INTEGER
%token <fval> FLOAT
%token <text> RESID DIGIT_ATOM IDENT QUOTE STRING
%token OR "||" AND "&&"
%token ADD_PDB "add_pdb" ADJACENCY "adjacency" ALIGN "align" ALL "all" ANGLE "angle"
%token ANGSTROMS "angstroms" BACKBONE_ONLY "backbone_only" BACKTRACK "backtrack"
%token BACKTRACK_SIZE "backtrack_size" BASE_ONLY "base_only" CACHE "cache"
%token CHANGE_ID "change_id" CLUSTERED "clustered" CONFO_CUTOFF "confo_cutoff"
%token CONNECT "connect" CYCLE "cycle" DAYS "days" DISPLAY_FG "display_fg"
%token DISTANCE "distance" EXPLORE "explore" EXPLORE_LV "exploreLV" FILE_BIN "file_bin"
%token FILE_PDB "file_pdb" FILE_RNAML "file_rnaml" FIXED_DISTANCE "fixed_distance" HR "hr"
%token LIBRARY "library" LOOP_CONNECT "loop_connect" LOOP_RESIDUE "loop_residue"
%token MFOLD_EPC "mfold_epc" MFOLD_OUTPUT "mfold_output" MFOLD_WIN "mfold_win" MIN "min"
%token NEW_TAG "new_tag" NO_HYDROGEN "no_hydrogen" NOTE "note" NOTES "notes" PAIR "pair"
%token PDB "pdb" PLACE "place" PSE_ONLY "pse_only" QUIT "quit" RELATION "relation"
%token REMARK "remark" RES "res" RES_CLASH "res_clash" RESET "reset" RESET_DB "reset_db"
%token RESIDUE "residue" RESTORE "restore" RMSD "rmsd" SEC "sec" SEC_STRUCT "sec_struct"
%token SEQUENCE "sequence" SOCKET_BIN "socket_bin" SOURCE "source" SPROUT "sprout"
%token STEM_CG_AU_PAIR "stem_cg_au_pair" STEM_CG_AU_RESIDUE "stem_cg_au_residue"
%token STEM_CONNECT "stem_connect" STEM_GU_PAIR "stem_gu_pair"
%token STEM_GU_RESIDUE "stem_gu_residue" STRIP "strip" TFO "tfo" TFO_CUTOFF "tfo_cutoff"
%token THEO "theo" TIME_LIMIT "time_limit" TORSION "torsion" VDW_DISTANCE "vdw_distance"
%token VERSION "version" ZIPPED "zipped"
%token FILE "file" ANY "any"
/* What the bridge hands the parser in place of a token the scanner failed to read. */
%token LEXERROR


/* Owned values that the parser drops when a parse fails. */
%destructor { delete $$; } <text> <texts> <ints> <intPair> <cutoffs> <stat> <resRef> <resRefs>
%destructor { delete $$; } <fgRef> <size> <query> <queries> <func> <fgExp> <input> <output>
%destructor { delete $$; } <filter> <sorter> <residueItems> <residueItem> <connectItems>
%destructor { delete $$; } <connectItem> <pairItems> <pairItem> <angleItems> <angleItem>
%destructor { delete $$; } <cycleItems> <cycleItem> <distItems> <distItem> <relationItems>
%destructor { delete $$; } <relationItem> <torsionItems> <torsionItem> <fileItems> <fileItem>
%destructor { delete $$; } <btItems> <btItem> <libOps> <libOp> <sproutQueries> <sproutItem>

%type <stat> statement sequence_stat assign_stat residue_stat connect_stat pair_stat
%type <stat> explore_stat explore_lv_stat restore_stat source_stat adjacency_stat angle_stat
%type <stat> clash_stat cycle_stat distance_stat relation_stat torsion_stat new_tag_stat
%type <stat> add_pdb_stat display_fg_stat note_stat notes_stat remark_stat reset_stat
%type <stat> reset_db_stat version_stat quit_stat
%type <residueItems> residue_items
%type <residueItem> residue_item
%type <connectItems> connect_items
%type <connectItem> connect_item
%type <pairItems> pair_items
%type <pairItem> pair_item
%type <angleItems> angle_items
%type <angleItem> angle_item
%type <cycleItems> cycle_items
%type <cycleItem> cycle_item
%type <distItems> distance_items
%type <distItem> distance_item
%type <relationItems> relation_items
%type <relationItem> relation_item
%type <torsionItems> torsion_items
%type <torsionItem> torsion_item
%type <fileItems> add_pdb_items
%type <fileItem> add_pdb_item
%type <cutoffs> cutoffs_opt
%type <fval> confo_cutoff_opt tfo_cutoff_opt number
%type <texts> file_names query_files
%type <text> query_file sequence_text atom_name range_opt mfold_output_opt
%type <bval> tag_kind align_opt zipped_opt theo_opt clash_kind_opt
%type <filter> filter_opt rmsd_filter
%type <output> output_opt output_mode
%type <ints> time_limit_opt time_limit durations
%type <ival> duration atom_set_opt hydrogen_opt sec_struct_opt mfold_epc_opt mfold_win_opt
%type <intPair> backtrack_size_opt backtrack_size
%type <fgExp> fg_expr backtrack_expr cache_expr library_expr sprout_expr
%type <btItems> backtrack_items
%type <btItem> backtrack_item
%type <input> input_mode
%type <sorter> sorter_opt clustered_sorter
%type <libOps> library_ops
%type <libOp> library_op
%type <sproutQueries> sprout_queries
%type <sproutItem> sprout_clause stem_cg_au_residue_opt stem_gu_residue_opt loop_residue_opt
%type <sproutItem> stem_connect_opt loop_connect_opt stem_cg_au_pair_opt stem_gu_pair_opt
%type <queries> query_blocks
%type <query> query_block
%type <func> query_expr_opt or_expr and_expr face_expr not_expr query_atom
%type <size> sampling_size
%type <resRefs> residue_refs residue_ref_list
%type <resRef> residue_ref residue_ref_opt
%type <fgRef> fg_name_opt fg_name

/* add_pdb: a string after the file names extends them rather than starting a new item. */
%expect 1

%%

/* Statements follow one another with no separator. In interactive mode the parse ends as
   soon as one is complete, before any further token is read. */
statement_list:
  %empty                      { gStatementList = new TslList<TslPStruct>; }
| statement_list statement    {
                                TslStatementDone();
                                gStatementList->emplace_back($2);
                                if (gInteractive)
                                  YYACCEPT;
                              }
;

statement:
  sequence_stat | assign_stat | residue_stat | connect_stat | pair_stat | explore_stat
| explore_lv_stat | restore_stat | source_stat | adjacency_stat | angle_stat | clash_stat
| cycle_stat | distance_stat | relation_stat | torsion_stat | new_tag_stat | add_pdb_stat
| display_fg_stat | note_stat | notes_stat | remark_stat | reset_stat | reset_db_stat
| version_stat | quit_stat
;

sequence_stat:
  "sequence" '(' IDENT residue_ref sequence_text ')' {
                                if ($3->size() != 1) {
                                  delete $3;
                                  delete $4;
                                  delete $5;
                                  TslParserFail(std::make_exception_ptr(
                                    CParserException("Invalid sequence type.")));
                                  YYABORT;
                                }
                                $$ = new TslSequenceStat((*$3)[0], $4, take($5));
                                delete $3;
                              }
;

assign_stat:
  IDENT '=' fg_expr           { $$ = new TslAssignStat(take($1), $3); }
;

residue_stat:
  "residue" '(' residue_items ')' { $$ = new TslResidueStat($3); }
;
residue_items:
  residue_item                { $$ = new TslList<TslResidueStat::_ResidueStruc>; $$->emplace_back($1); }
| residue_items residue_item  { $$ = $1; $$->emplace_back($2); }
;
residue_item:
  residue_ref residue_ref_opt query_block sampling_size theo_opt {
                                $$ = new TslResidueStat::_ResidueStruc($1, $2, $3, $4, $5);
                              }
;

connect_stat:
  "connect" '(' connect_items ')' { $$ = new TslConnectStat($3); }
;
connect_items:
  connect_item                { $$ = new TslList<TslConnectStat::_ConnectStruc>; $$->emplace_back($1); }
| connect_items connect_item  { $$ = $1; $$->emplace_back($2); }
;
connect_item:
  residue_ref residue_ref query_block sampling_size {
                                $$ = new TslConnectStat::_ConnectStruc($1, $2, $3, $4);
                              }
;

pair_stat:
  "pair" '(' pair_items ')'   { $$ = new TslPairStat($3); }
;
pair_items:
  pair_item                   { $$ = new TslList<TslPairStat::_PairStruc>; $$->emplace_back($1); }
| pair_items pair_item        { $$ = $1; $$->emplace_back($2); }
;
pair_item:
  residue_ref residue_ref query_block sampling_size {
                                $$ = new TslPairStat::_PairStruc($1, $2, $3, $4);
                              }
;

explore_stat:
  "explore" '(' fg_name filter_opt output_opt ')' { $$ = new TslExploreStat($3, $4, $5); }
;

explore_lv_stat:
  "exploreLV" '(' fg_name filter_opt output_opt time_limit_opt backtrack_size_opt ')' {
                                $$ = new TslExploreLVStat($3, $4, $5, $6, $7);
                              }
;

restore_stat:
  "restore" '(' STRING output_opt ')' { $$ = new TslRestoreStat(take($3), $4); }
;

/* The line count of the nested file is the nested shell's business. */
source_stat:
  "source" '(' STRING ')'     { $$ = new TslSourceStat(take($3)); }
;

adjacency_stat:
  "adjacency" '(' fg_name number number ')' { $$ = new TslAdjacencyCstStat($3, $4, $5); }
;

angle_stat:
  "angle" '(' angle_items ')' { $$ = new TslAngleCstStat($3); }
;
angle_items:
  angle_item                  { $$ = new TslList<TslAngleCstStat::_AngleStruc>; $$->emplace_back($1); }
| angle_items angle_item      { $$ = $1; $$->emplace_back($2); }
;
angle_item:
  residue_ref ':' atom_name residue_ref ':' atom_name residue_ref ':' atom_name number number {
                                $$ = new TslAngleCstStat::_AngleStruc($1, take($3), $4, take($6),
                                                                      $7, take($9), $10, $11);
                              }
;

clash_stat:
  "res_clash" '(' fg_name clash_kind_opt number atom_set_opt hydrogen_opt ')' {
                                $$ = new TslClashCstStat($3, $4, $5, $6, $7);
                              }
;

cycle_stat:
  "cycle" '(' cycle_items ')' { $$ = new TslCycleCstStat($3); }
;
cycle_items:
  cycle_item                  { $$ = new TslList<TslCycleCstStat::_CycleStruc>; $$->emplace_back($1); }
| cycle_items cycle_item      { $$ = $1; $$->emplace_back($2); }
;
cycle_item:
  residue_ref residue_ref INTEGER number {
                                $$ = new TslCycleCstStat::_CycleStruc($1, $2, static_cast<float>($3),
                                                                      truncated($4));
                              }
;

distance_stat:
  "distance" '(' distance_items ')' { $$ = new TslDistCstStat($3); }
;
distance_items:
  distance_item               { $$ = new TslList<TslDistCstStat::_DistStruc>; $$->emplace_back($1); }
| distance_items distance_item { $$ = $1; $$->emplace_back($2); }
;
distance_item:
  residue_ref ':' atom_name residue_ref ':' atom_name number number {
                                $$ = new TslDistCstStat::_DistStruc($1, take($3), $4, take($6), $7, $8);
                              }
;

relation_stat:
  "relation" '(' relation_items ')' { $$ = new TslRelationCstStat($3); }
;
relation_items:
  relation_item               { $$ = new TslList<TslRelationCstStat::_RelationStruc>; $$->emplace_back($1); }
| relation_items relation_item { $$ = $1; $$->emplace_back($2); }
;
relation_item:
  residue_ref residue_ref query_block {
                                $$ = new TslRelationCstStat::_RelationStruc($1, $2, $3);
                              }
;

torsion_stat:
  "torsion" '(' torsion_items ')' { $$ = new TslTorsionCstStat($3); }
;
torsion_items:
  torsion_item                { $$ = new TslList<TslTorsionCstStat::_TorsionStruc>; $$->emplace_back($1); }
| torsion_items torsion_item  { $$ = $1; $$->emplace_back($2); }
;
torsion_item:
  residue_ref ':' atom_name residue_ref ':' atom_name residue_ref ':' atom_name
  residue_ref ':' atom_name number number {
                                $$ = new TslTorsionCstStat::_TorsionStruc(
                                  $1, take($3), $4, take($6), $7, take($9), $10, take($12), $13, $14);
                              }
;

new_tag_stat:
  "new_tag" '(' tag_kind STRING query_blocks ')' { $$ = new TslNewTagStat($3, take($4), $5); }
;
tag_kind:
  "res"                       { $$ = true; }
| "tfo"                       { $$ = false; }
;

add_pdb_stat:
  "add_pdb" '(' add_pdb_items ')' { $$ = new TslAddPdbStat($3); }
;
add_pdb_items:
  add_pdb_item                { $$ = new TslList<TslAddPdbStat::_FileStruc>; $$->emplace_back($1); }
| add_pdb_items add_pdb_item  { $$ = $1; $$->emplace_back($2); }
;
add_pdb_item:
  cutoffs_opt file_names      {
                                $$ = new TslAddPdbStat::_FileStruc($1->first, $1->second, $2);
                                delete $1;
                              }
;
/* The transform cutoff first, the conformation cutoff second. */
cutoffs_opt:
  %empty                      { $$ = new std::pair<float, float>(0.5f, 0.5f); }
| "tfo_cutoff" number confo_cutoff_opt { $$ = new std::pair<float, float>($2, $3); }
| "confo_cutoff" number tfo_cutoff_opt { $$ = new std::pair<float, float>($3, $2); }
;
confo_cutoff_opt:
  %empty                      { $$ = 0.5f; }
| "confo_cutoff" number       { $$ = $2; }
;
tfo_cutoff_opt:
  %empty                      { $$ = 0.5f; }
| "tfo_cutoff" number         { $$ = $2; }
;
file_names:
  STRING                      { $$ = new std::vector<std::string>; $$->push_back(take($1)); }
| file_names STRING           { $$ = $1; $$->push_back(take($2)); }
;

display_fg_stat:
  "display_fg" '(' fg_name ')' { $$ = new TslDisplayFGStat($3); }
;
note_stat:
  "note" '(' STRING ')'       { $$ = new TslNoteStat(take($3)); }
;
remark_stat:
  "remark" '(' STRING ')'     { $$ = new TslRemarkStat(take($3)); }
;
notes_stat:    "notes"        { $$ = new TslNotesStat; };
reset_stat:    "reset"        { $$ = new TslResetStat; };
reset_db_stat: "reset_db"     { $$ = new TslResetDBStat; };
version_stat:  "version"      { $$ = new TslVersion; };
quit_stat:     "quit"         { $$ = new TslQuitStat; };

/* Options of the searches. */
filter_opt:
  %empty                      { $$ = nullptr; }
| rmsd_filter
;
rmsd_filter:
  "rmsd" '(' number align_opt atom_set_opt hydrogen_opt ')' {
                                $$ = new TslRmsdModelFilterStrategy($3, $4, $5, $6);
                              }
;
align_opt:
  %empty                      { $$ = false; }
| "align"                     { $$ = true; }
;
output_opt:
  %empty                      { $$ = nullptr; }
| output_mode
;
output_mode:
  "pdb" '(' STRING ')' zipped_opt { $$ = new TslFilePdbOutput(take($3), $5); }
| "file_pdb" '(' STRING zipped_opt ')' { $$ = new TslFilePdbOutput(take($3), $4); }
| "file_bin" '(' STRING zipped_opt ')' { $$ = new TslFileBinaryOutput(take($3), $4); }
| "socket_bin" '(' STRING INTEGER STRING ')' {
                                $$ = new TslSocketBinaryOutput(take($3), $4, take($5));
                              }
| "file_rnaml" '(' STRING zipped_opt ')' { $$ = new TslFileRnamlOutput(take($3), $4); }
;
zipped_opt:
  %empty                      { $$ = false; }
| "zipped"                    { $$ = true; }
;
time_limit_opt:
  %empty                      { $$ = nullptr; }
| time_limit
;
time_limit:
  "time_limit" '(' durations ')' { $$ = $3; }
;
durations:
  duration                    { $$ = new std::vector<int>; $$->push_back($1); }
| durations duration          { $$ = $1; $$->push_back($2); }
;
duration:
  INTEGER "sec"               { $$ = $1; }
| number "min"                { $$ = seconds($1, 60); }
| number "hr"                 { $$ = seconds($1, 3600); }
| number "days"               { $$ = seconds($1, 86400); }
;
backtrack_size_opt:
  %empty                      { $$ = nullptr; }
| backtrack_size
;
backtrack_size:
  "backtrack_size" '(' INTEGER INTEGER ')' { $$ = new std::pair<int, int>($3, $4); }
;

/* Fragment-generator expressions. */
fg_expr:
  backtrack_expr | cache_expr | library_expr | sprout_expr
;
backtrack_expr:
  "backtrack" '(' fg_name_opt backtrack_items ')' {
                                auto* expr = new TslBacktrackExpr;
                                if ($3)
                                  expr->addFG($3);
                                for (auto& item : *$4)
                                  expr->items->push_back(std::move(item));
                                delete $4;
                                $$ = expr;
                              }
;
backtrack_items:
  backtrack_item              { $$ = new TslList<TslBacktrackExpr::_GenBTStruc>; $$->emplace_back($1); }
| backtrack_items backtrack_item { $$ = $1; $$->emplace_back($2); }
;
backtrack_item:
  '(' residue_ref residue_refs ')' { $$ = new TslBacktrackExpr::_BTStruc($2, $3); }
| "place" '(' residue_ref residue_ref fg_name ')' {
                                $$ = new TslBacktrackExpr::_PlaceStruc($3, $4, $5);
                              }
;
cache_expr:
  "cache" '(' fg_name rmsd_filter ')' { $$ = new TslCacheExpr($3, $4); }
;
library_expr:
  "library" '(' input_mode sorter_opt library_ops ')' { $$ = new TslLibraryExpr($3, $4, $5); }
;
input_mode:
  "pdb" STRING                { $$ = new TslFilePdbInput(take($2)); }
| "file_bin" '(' STRING ')'   { $$ = new TslFileBinaryInput(take($3)); }
| "file_pdb" '(' STRING ')'   { $$ = new TslFilePdbInput(take($3)); }
| "file_rnaml" '(' STRING ')' { $$ = new TslFileRnamlInput(take($3)); }
| "socket_bin" '(' STRING INTEGER STRING ')' {
                                $$ = new TslSocketBinaryInput(take($3), $4, take($5));
                              }
;
sorter_opt:
  %empty                      { $$ = nullptr; }
| clustered_sorter
;
clustered_sorter:
  "clustered" '(' INTEGER atom_set_opt hydrogen_opt ')' {
                                $$ = new TslClusteredModelSorterStrategy(int{$3}, $4, $5);
                              }
| "clustered" '(' number "angstroms" atom_set_opt hydrogen_opt ')' {
                                $$ = new TslClusteredModelSorterStrategy(float{$3}, $5, $6);
                              }
;
library_ops:
  %empty                      { $$ = new TslList<TslLibraryExpr::_LibStruc>; }
| library_ops library_op      { $$ = $1; $$->emplace_back($2); }
;
library_op:
  "strip" '(' residue_ref_list ')' { $$ = new TslLibraryExpr::_StripStruc($3); }
| "change_id" '(' STRING ',' STRING ')' {
                                $$ = new TslLibraryExpr::_ChangeIdStruc((*$3)[0], (*$5)[0]);
                                delete $3;
                                delete $5;
                              }
;
sprout_expr:
  "sprout" '(' range_opt sec_struct_opt sprout_queries mfold_epc_opt mfold_win_opt
  mfold_output_opt ')'        {
                                $$ = new TslSproutExpr(takeOptional($3), $4, $5, $6, $7,
                                                       takeOptional($8));
                              }
;
/* Two residue ids or two integers; the text has no length limit. */
range_opt:
  %empty                      { $$ = nullptr; }
| RESID '-' RESID             { $$ = $1; *$$ += '-'; *$$ += *$3; delete $3; }
| INTEGER '-' INTEGER         { $$ = new std::string(std::to_string($1) + "-" + std::to_string($3)); }
;
sec_struct_opt:
  %empty                      { $$ = -1; }
| "sec_struct" '(' INTEGER ')' { $$ = $3; }
;
sprout_queries:
  stem_cg_au_residue_opt stem_gu_residue_opt loop_residue_opt stem_connect_opt loop_connect_opt
  stem_cg_au_pair_opt stem_gu_pair_opt {
                                $$ = new TslSproutQueries($1, $2, $3, $4, $5, $6, $7);
                              }
;
sprout_clause:
  query_block sampling_size   { $$ = new TslSproutQueries::_ItemStruc($1, $2); }
;
stem_cg_au_residue_opt: %empty { $$ = nullptr; } | "stem_cg_au_residue" sprout_clause { $$ = $2; };
stem_gu_residue_opt:    %empty { $$ = nullptr; } | "stem_gu_residue" sprout_clause { $$ = $2; };
loop_residue_opt:       %empty { $$ = nullptr; } | "loop_residue" sprout_clause { $$ = $2; };
stem_connect_opt:       %empty { $$ = nullptr; } | "stem_connect" sprout_clause { $$ = $2; };
loop_connect_opt:       %empty { $$ = nullptr; } | "loop_connect" sprout_clause { $$ = $2; };
stem_cg_au_pair_opt:    %empty { $$ = nullptr; } | "stem_cg_au_pair" sprout_clause { $$ = $2; };
stem_gu_pair_opt:       %empty { $$ = nullptr; } | "stem_gu_pair" sprout_clause { $$ = $2; };
mfold_epc_opt:
  %empty                      { $$ = -1; }
| "mfold_epc" '(' INTEGER '%' ')' { $$ = $3; }
;
mfold_win_opt:
  %empty                      { $$ = -1; }
| "mfold_win" '(' INTEGER ')' { $$ = $3; }
;
mfold_output_opt:
  %empty                      { $$ = nullptr; }
| "mfold_output" '(' STRING ')' { $$ = $3; }
;

/* Queries: "!" binds tightest, then "/", then "&&", then "||"; a face test does not chain. */
query_blocks:
  query_block                 { $$ = new TslList<TslQueryStruc>; $$->emplace_back($1); }
| query_blocks query_block    { $$ = $1; $$->emplace_back($2); }
;
query_block:
  '{' query_files query_expr_opt '}' { $$ = new TslQueryStruc($2, $3); }
;
query_files:
  %empty                      { $$ = new std::vector<std::string>; }
| query_files query_file      { $$ = $1; $$->push_back(take($2)); }
;
query_file:
  "file" '(' STRING ')'       { $$ = $3; }
;
query_expr_opt:
  %empty                      { $$ = new TslQTrueFunc; }
| or_expr
;
or_expr:
  and_expr
| or_expr "||" and_expr       { $$ = new TslQOrFunc($1, $3); }
;
and_expr:
  face_expr
| and_expr "&&" face_expr     { $$ = new TslQAndFunc($1, $3); }
;
face_expr:
  not_expr
| not_expr '/' not_expr       { $$ = new TslQFaceFunc($1, $3); }
;
not_expr:
  query_atom
| '!' not_expr                { $$ = new TslQNotFunc($2); }
;
query_atom:
  IDENT                       { $$ = new TslQIdentFunc(take($1)); }
| "any"                       { $$ = new TslQTrueFunc; }
| '(' or_expr ')'             { $$ = $2; }
;

/* Shared pieces. */
sampling_size:
  INTEGER                     { $$ = new TslSamplingSize(static_cast<float>($1), true); }
| number '%'                  { $$ = new TslSamplingSize($1, false); }
;
theo_opt:
  %empty                      { $$ = false; }
| "theo"                      { $$ = true; }
;
atom_set_opt:
  %empty                      { $$ = 3; }
| "all"                       { $$ = 0; }
| "base_only"                 { $$ = 1; }
| "backbone_only"             { $$ = 2; }
| "pse_only"                  { $$ = 3; }
;
hydrogen_opt:
  %empty                      { $$ = 4; }
| "no_hydrogen"               { $$ = 5; }
;
clash_kind_opt:
  %empty                      { $$ = false; }
| "fixed_distance"            { $$ = false; }
| "vdw_distance"              { $$ = true; }
;
residue_refs:
  %empty                      { $$ = new TslList<TslResRefStruc>; }
| residue_refs residue_ref    { $$ = $1; $$->emplace_back($2); }
;
residue_ref_list:
  residue_ref                 { $$ = new TslList<TslResRefStruc>; $$->emplace_back($1); }
| residue_ref_list residue_ref { $$ = $1; $$->emplace_back($2); }
;
residue_ref_opt:
  %empty                      { $$ = nullptr; }
| residue_ref
;
residue_ref:
  INTEGER                     { $$ = new TslResRefStruc(' ', $1); }
| RESID                       { $$ = residueRef($1); }
;
atom_name:
  IDENT | RESID | DIGIT_ATOM
;
fg_name_opt:
  %empty                      { $$ = nullptr; }
| fg_name
;
fg_name:
  IDENT                       { $$ = new TslFGRefStruc(take($1), false); }
| QUOTE                       { $$ = new TslFGRefStruc(take($1), true); }
;
sequence_text:
  IDENT
| sequence_text IDENT         { $$ = $1; *$$ += *$2; delete $2; }
;
number:
  INTEGER                     { $$ = static_cast<float>($1); }
| FLOAT
;

%%

namespace {
std::string take(std::string* text)
{
  std::string taken = std::move(*text);
  delete text;
  return taken;
}

std::optional<std::string> takeOptional(std::string* text)
{
  if (!text)
    return std::nullopt;
  return take(text);
}

int clampToInt(double value)
{
  if (!(value > INT_MIN))
    return INT_MIN;
  if (value > INT_MAX)
    return INT_MAX;
  return static_cast<int>(value);
}

TslResRefStruc* residueRef(std::string* id)
{
  char chain = (*id)[0];
  int number = clampToInt(std::strtod(id->c_str() + 1, nullptr));
  delete id;
  return new TslResRefStruc(chain, number);
}

int seconds(double value, double unit)
{
  return clampToInt(std::nearbyint(value * unit));
}

int truncated(float value)
{
  return clampToInt(std::trunc(value));
}
} // namespace

namespace {
// A token as the messages write it: a keyword or punctuation in double quotes, a class of
// tokens by what it stands for.
std::string describe(yysymbol_kind_t kind)
{
  switch (kind) {
  case YYSYMBOL_YYEOF:
    return "the end of the input";
  case YYSYMBOL_INTEGER:
    return "an integer";
  case YYSYMBOL_FLOAT:
    return "a decimal number";
  case YYSYMBOL_RESID:
    return "a residue (A12)";
  case YYSYMBOL_DIGIT_ATOM:
    return "an atom name";
  case YYSYMBOL_IDENT:
    return "a name";
  case YYSYMBOL_QUOTE:
    return "a quoted name";
  case YYSYMBOL_STRING:
    return "a string in double quotes";
  default:
    break;
  }
  // Keywords and punctuation in double quotes: '(' is written "(".
  std::string name = yysymbol_name(kind);
  if (name.size() >= 2 && (name[0] == '\'' || name[0] == '"'))
    name = name.substr(1, name.size() - 2);
  return "\"" + name + "\"";
}

// The token found, with its text.
std::string found(yysymbol_kind_t kind)
{
  const std::string& text = gTokenPlace.text;
  switch (kind) {
  case YYSYMBOL_YYEOF:
    return describe(kind);
  case YYSYMBOL_INTEGER:
  case YYSYMBOL_FLOAT:
    return "the number " + text;
  case YYSYMBOL_RESID:
    return "the residue " + text;
  case YYSYMBOL_DIGIT_ATOM:
  case YYSYMBOL_IDENT:
    return "the name " + text;
  case YYSYMBOL_QUOTE:
    return "the quoted name '" + (tsl_lval.text ? *tsl_lval.text : std::string()) + "'";
  case YYSYMBOL_STRING:
    return "the string \"" + (tsl_lval.text ? *tsl_lval.text : std::string()) + "\"";
  default:
    break;
  }
  // A keyword as written ("d" for days), punctuation, or a character no rule takes ("]").
  const char first = text.empty() ? ' ' : text[0];
  if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')
    return "the keyword \"" + text + "\"";
  return "\"" + text + "\"";
}

// Where a statement may begin, the statement keywords are summed up; a number is an integer
// or a decimal number.
std::string expected(const yypcontext_t* context)
{
  yysymbol_kind_t kinds[YYNTOKENS];
  int n = yypcontext_expected_tokens(context, kinds, YYNTOKENS);
  std::vector<std::string> words;
  bool statement = false, integer = false, decimal = false;
  for (int i = 0; i < n; ++i) {
    statement = statement || kinds[i] == YYSYMBOL_SEQUENCE;
    integer = integer || kinds[i] == YYSYMBOL_INTEGER;
    decimal = decimal || kinds[i] == YYSYMBOL_FLOAT;
  }
  if (statement)
    words.push_back("a statement");
  for (int i = 0; i < n; ++i) {
    if (statement && kinds[i] != YYSYMBOL_YYEOF)
      continue;
    if (integer && decimal && (kinds[i] == YYSYMBOL_INTEGER || kinds[i] == YYSYMBOL_FLOAT)) {
      if (kinds[i] == YYSYMBOL_INTEGER)
        words.push_back("a number");
      continue;
    }
    words.push_back(describe(kinds[i]));
  }
  // Too many to be of help.
  if (words.empty() || words.size() > 8)
    return "";
  std::string text = words[0];
  for (std::size_t i = 1; i < words.size(); ++i)
    text += (i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}
} // namespace

static int yyreport_syntax_error(const yypcontext_t* context)
{
  TslSyntaxError(found(yypcontext_token(context)), expected(context));
  return 0;
}
