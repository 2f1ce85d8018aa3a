#pragma once

// Every block kind of a note with its typed accessor: blocks the format keeps as paragraphs
// carry their kind in "qvBlockType" (and most a named "blockType") plus keys of their own;
// each kind's accessor (kinds/*_kind.h) tells whether a node's metadata names the kind
// (marks), takes its keys from a node (read) and gives the node metadata that holds them
// (metadata). Tables and collapsible blocks are node types of their own. The registry
// (block_kind.h) holds each kind's codec.

#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/kinds/asset_kind.h"
#include "core/editor/blocks/kinds/blockquote_kind.h"
#include "core/editor/blocks/kinds/canvas_kind.h"
#include "core/editor/blocks/kinds/code_block_kind.h"
#include "core/editor/blocks/kinds/diagram_kind.h"
#include "core/editor/blocks/kinds/embed_kind.h"
#include "core/editor/blocks/kinds/heading_kind.h"
#include "core/editor/blocks/kinds/image_caption_kind.h"
#include "core/editor/blocks/kinds/image_kind.h"
#include "core/editor/blocks/kinds/ink_canvas_kind.h"
#include "core/editor/blocks/kinds/list_item_kind.h"
#include "core/editor/blocks/kinds/math_block_kind.h"
#include "core/editor/blocks/kinds/paragraph_kind.h"
#include "core/editor/blocks/kinds/ref_block_kind.h"
#include "core/editor/blocks/kinds/rule_kind.h"
#include "core/editor/blocks/kinds/todo_item_kind.h"
#include "utils/json.h"

#include <QVariantMap>
#include <optional>
