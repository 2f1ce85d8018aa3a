#pragma once

// Every block kind of a note with its typed accessor: blocks the format keeps as paragraphs
// carry their kind in "qvBlockType" (and most a named "blockType") plus keys of their own;
// each kind's accessor (its *_kind.h) tells whether a node's metadata names the kind
// (marks), takes its keys from a node (read) and gives the node metadata that holds them
// (metadata). Tables and collapsible blocks are node types of their own. The registry
// (block_kind.h) holds each kind's codec.

#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/asset_kind.h"
#include "core/editor/blocks/blockquote_kind.h"
#include "core/editor/blocks/canvas_kind.h"
#include "core/editor/blocks/code_block_kind.h"
#include "core/editor/blocks/diagram_kind.h"
#include "core/editor/blocks/embed_kind.h"
#include "core/editor/blocks/heading_kind.h"
#include "core/editor/blocks/image_caption_kind.h"
#include "core/editor/blocks/image_kind.h"
#include "core/editor/blocks/ink_canvas_kind.h"
#include "core/editor/blocks/list_item_kind.h"
#include "core/editor/blocks/math_block_kind.h"
#include "core/editor/blocks/paragraph_kind.h"
#include "core/editor/blocks/ref_block_kind.h"
#include "core/editor/blocks/rule_kind.h"
#include "core/editor/blocks/todo_item_kind.h"
#include "utils/json.h"

#include <QVariantMap>
#include <optional>
