#pragma once

// The Markdown parser's functions the program calls, loaded on the first call
// (platform/lazy_library.h): its core library and the library of its extensions.

#include "platform/lazy_library.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#define SKERROW_LIBCMARK_FUNCTIONS(X)                                                                  \
    X(cmark_find_syntax_extension)                                                                     \
    X(cmark_parser_new)                                                                                \
    X(cmark_parser_attach_syntax_extension)                                                            \
    X(cmark_parser_feed)                                                                               \
    X(cmark_parser_finish)                                                                             \
    X(cmark_parser_free)                                                                               \
    X(cmark_iter_new)                                                                                  \
    X(cmark_iter_next)                                                                                 \
    X(cmark_iter_get_node)                                                                             \
    X(cmark_iter_free)                                                                                 \
    X(cmark_node_free)                                                                                 \
    X(cmark_node_first_child)                                                                          \
    X(cmark_node_next)                                                                                 \
    X(cmark_node_parent)                                                                               \
    X(cmark_node_get_type)                                                                             \
    X(cmark_node_get_type_string)                                                                      \
    X(cmark_node_get_literal)                                                                          \
    X(cmark_node_get_url)                                                                              \
    X(cmark_node_get_heading_level)                                                                    \
    X(cmark_node_get_list_type)                                                                        \
    X(cmark_node_get_list_start)                                                                       \
    X(cmark_node_get_list_tight)                                                                       \
    X(cmark_node_get_fence_info)                                                                       \
    X(cmark_node_get_start_line)                                                                       \
    X(cmark_node_get_end_line)                                                                         \
    X(cmark_parser_get_syntax_extensions)                                                              \
    X(cmark_render_html)

#define SKERROW_LIBCMARK_EXTENSIONS_FUNCTIONS(X)                                                       \
    X(cmark_gfm_core_extensions_ensure_registered)                                                     \
    X(cmark_gfm_extensions_get_table_row_is_header)                                                    \
    X(cmark_gfm_extensions_get_tasklist_item_checked)

namespace skerrow {

struct LibCmark {
    SKERROW_LIBCMARK_FUNCTIONS(SKERROW_LAZY_MEMBER)
};
struct LibCmarkExtensions {
    SKERROW_LIBCMARK_EXTENSIONS_FUNCTIONS(SKERROW_LAZY_MEMBER)
};

// Each loads its library on the first call (any thread); StateError when it cannot be loaded.
const LibCmark& libcmark();
const LibCmarkExtensions& libcmarkExtensions();

}  // namespace skerrow
