#!/usr/bin/python3
"""Makes app/resources/fonts/material-symbols-rounded-tags.ttf from the rounded
Material Symbols font (npm package "material-symbols", Apache 2.0), once, by hand:

    npm install --prefix /tmp/ms material-symbols
    scripts/make_icon_font.py /tmp/ms/node_modules/material-symbols/material-symbols-rounded.woff2

The variable font is pinned to its default instance (outlined, weight 400, grade 0,
optical size 24) and cut down to the icons the application names; the code point
of each icon is printed as a C++ table. Needs python3-fonttools and python3-brotli.
No build step runs this."""
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools import subset

NAMES = """work business_center task_alt check_circle calendar_today schedule alarm track_changes timer event
date_range assignment checklist done_all pending_actions star flag bookmark push_pin error warning info
priority_high verified fiber_new trending_up whatshot home folder label local_offer archive inbox list grid_view
category dashboard palette brush camera_alt music_note movie design_services photo videocam mic draw edit
color_lens image book school science code lightbulb psychology emoji_objects local_library quiz article note
menu_book translate history manage_search health_and_safety fitness_center favorite self_improvement restaurant
bedtime spa directions_run directions_bike water_drop medication pets payments account_balance_wallet
account_balance bar_chart savings receipt_long shopping_cart store redeem group person groups chat mail call
share forum family_restroom celebration cake flight directions_car map location_on explore hotel beach_access
landscape train directions_boat public computer smartphone cloud link api bug_report terminal database security
wifi bluetooth download upload settings light_mode dark_mode rainy ac_unit local_florist park eco
local_fire_department bolt key lock emoji_events diamond rocket_launch auto_fix_high extension sports_esports
build recycling tips_and_updates thumb_up sentiment_satisfied sentiment_dissatisfied
apps close search clear save auto_awesome format_color_fill format_color_text restart_alt block account_tree
toggle_on expand_more expand_less blur_on shadow rounded_corner opacity line_weight text_fields format_bold
format_size text_rotation_none sell devices analytics inventory_2 shopping_bag sports tune style
add remove delete do_not_disturb_on check
add_box arrow_back arrow_downward arrow_forward arrow_upward attach_file backup balance chevron_right cloud_sync
construction content_copy content_cut content_paste create_new_folder dashboard_customize drive_file_rename_outline
edit_note file_download find_replace format_clear format_indent_decrease format_indent_increase format_italic
format_list_bulleted format_list_numbered format_paint format_quote format_underlined fullscreen functions help
horizontal_rule insert_drive_file keyboard keyboard_command_key link_off looks_3 looks_4 looks_5 looks_6 looks_one
looks_two new_label note_add note_alt preview print redo schema select_all smart_toy strikethrough_s subscript
summarize superscript swap_horiz sync system_update table_chart text_decrease text_increase toc undo update
view_sidebar visibility zoom_in zoom_out zoom_out_map
sort sort_by_alpha notifications straighten insights chevron_left
cancel done new_releases sticky_note_2 emoji_emotions collections_bookmark arrow_right_alt sentiment_satisfied_alt
local_cafe wb_sunny cloud_download cloud_off""".split()

src, out = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "app/resources/fonts/material-symbols-rounded-tags.ttf"
font = TTFont(src)
font = instancer.instantiateVariableFont(font, {"FILL": 0, "wght": 400, "GRAD": 0, "opsz": 24})
cmap = font.getBestCmap()
glyph_to_cp = {}
for cp, g in cmap.items():
    glyph_to_cp.setdefault(g, cp)
lig = {}
for lookup in font["GSUB"].table.LookupList.Lookup:
    for st in lookup.SubTable:
        if st.LookupType == 7:
            st = st.ExtSubTable
        if getattr(st, "LookupType", None) != 4:
            continue
        for first, ligs in st.ligatures.items():
            for l in ligs:
                chars = [first] + list(l.Component)
                lig[tuple(chars)] = l.LigGlyph
rev_cmap = {g: cp for cp, g in cmap.items()}
name_to_glyph = {}
for comps, g in lig.items():
    try:
        name = "".join(chr(rev_cmap[c]) for c in comps)
    except KeyError:
        continue
    name_to_glyph.setdefault(name, g)
codes = {}
for n in NAMES:
    g = name_to_glyph.get(n)
    if g is None or g not in glyph_to_cp:
        sys.exit("no glyph for " + n)
    codes[n] = glyph_to_cp[g]
opts = subset.Options()
opts.layout_features = []
opts.name_IDs = ["*"]
opts.notdef_outline = True
sub = subset.Subsetter(opts)
sub.populate(unicodes=sorted(set(codes.values())))
sub.subset(font)
font["name"].setName("Skerrow Tag Icons", 1, 3, 1, 0x409)
font["name"].setName("Skerrow Tag Icons", 4, 3, 1, 0x409)
font["name"].setName("SkerrowTagIcons", 6, 3, 1, 0x409)
font.flavor = None
font.save(out)
for n in NAMES:
    print('    {"%s", 0x%04X},' % (n, codes[n]))
