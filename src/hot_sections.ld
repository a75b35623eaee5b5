/* Added to the release link (lld, see CMakeLists.txt): the start-up and exit code and the
   stubs that every call of a CPU-specific string function goes through are placed just
   before the other code, next to the functions listed first in src/hot_symbols.txt, instead
   of after the whole program's code, where they would cost every request a fault of their
   own. The rest of the layout stays lld's. */
SECTIONS {
  .init : { KEEP (*(SORT_NONE(.init))) }
  .fini : { KEEP (*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
