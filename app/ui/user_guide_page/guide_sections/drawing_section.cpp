#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> drawingSection(bool chinese) {
    BodyBuilder b(chinese);
    using R = GuideColorRole;
    b.paragraph({"A zoomable page inside the note, with four realistic pens (pen, pencil, marker, highlighter), an "
                 "unlimited palette, several layers, shape recognition and vector export. Apple Pencil and Surface Pen "
                 "pressure and tilt are supported, and a plain mouse works too.",
                 "笔记里的一张可缩放画纸：四种逼真的笔（钢笔、铅笔、马克笔、荧光笔）、不限颜色的调色板、多图层、形状识别和矢量导出。"
                 "支持 Apple Pencil 和 Surface Pen 的压感与倾斜，普通鼠标也能用。"});
    b.tip({"Insert a drawing from the editor toolbar's ⊞ \"Insert\" → Drawing, or right-click blank space in a note → "
           "Insert drawing. The \"Size\" button offers paper, tablet/phone and drawing preset groups, or a custom size.",
           "从编辑器工具栏的 ⊞「插入」→ 画板插入，或在笔记空白处右键 →「插入画板」。「尺寸」按钮提供纸张、平板/手机和绘画"
           "预设组，也可以自定义尺寸。"});
    b.paragraph({"Paper: a new canvas takes the current page's paper style, line style, line colour and line spacing. After "
                 "insertion its paper is independent of the page.",
                 "纸张：新画板沿用当前页面的纸张样式、线条样式、线条颜色和行距。插入之后，画板的纸张与页面互不影响。"});
    b.bullets({{"Toolbar \"Canvas settings\" → \"Page\" section, 4 rows: Paper Style with 5 choices, blank / line / grid / "
                "dotted / cornell (the cream, kraft and to-do papers are hidden, and older canvases that use them still "
                "render); Line Style with 19 choices, shown only for line, grid, dot grid and cornell paper; Line Color, "
                "an 8-swatch palette plus \"more\", as in the editor; Line Spacing, six presets from 20 to 40 px",
                "工具栏「画板设置」→「页面」分区，共 4 行：纸张样式 5 种，空白 / 横线 / 方格 / 点阵 / 康奈尔（奶油、牛皮纸和"
                "待办纸已隐藏，用过它们的旧画板仍能正常显示）；线条样式 19 种，只在横线、方格、点阵和康奈尔纸上显示；"
                "线条颜色，8 个色块加「更多色」，与编辑器一致；行距，从 20 到 40 px 的六档预设"},
               {"Tapping a row turns the panel into an in-place picker (no further overlay); choosing an option returns to "
                "the main panel",
                "点击某一行，面板就地变成选择器（不再弹出新的浮层）；选好后回到主面板"},
               {"\"Reset to page style\" copies all four values from the current page again in one tap",
                "「重置为页面样式」一键重新从当前页面复制这四项设置"},
               {"Cornell template, available in the canvas only: two horizontal dividers (top and bottom) and a vertical "
                "line that splits the page into a narrow left column for cues and a wider right column for notes (about "
                "1:3); these three lines stay solid even when the rest of the page is dotted or dashed",
                "康奈尔模板（仅画板可用）：上下两条横向分隔线和一条竖线，把页面分成左侧较窄的线索栏和右侧较宽的笔记栏"
                "（约 1:3）；即使页面其余部分是点线或虚线，这三条线也保持实线"}});
    b.infoGrid({{"edit_outlined", {"Double-tap", "双击画板"}, {"Desktop inline; mobile fullscreen", "桌面内嵌编辑；移动端全屏"}, R::primary},
                {"explore", {"Space / middle", "空格 / 中键"}, {"Hold to pan", "按住平移画布"}, R::secondary},
                {"zoom_in", {"Wheel (edit mode)", "滚轮 (编辑态)"}, {"Zooms without any modifier", "直接缩放，无需按键"}, R::tertiary},
                {"select_all", {"Select tool", "选择工具"}, {"Marquee + Delete", "框选后按 Delete"}, R::outline},
                {"fullscreen", {"⤢ Button", "⤢ 按钮"}, {"Focused drawing", "全屏专注绘画"}, R::error}});
    b.paragraph({"Entering and leaving edit mode: a note opens with its canvas in a read-only clean mode (no tool rail, no "
                 "minimap). In preview, hovering the canvas shows the block drag handle on its left, which moves the whole "
                 "canvas like an image. A double tap enters edit mode: inline with the toolbar fading in on the desktop, "
                 "fullscreen at once on iOS and Android. Three ways out: tapping the editor outside the canvas, Esc, or "
                 "the ⤢ button in fullscreen (a pending text edit is committed). Tapping an active Text, Fill or Eraser "
                 "button again returns to the pen.",
                 "进入与退出编辑：打开笔记时画板处于只读的简洁模式（没有工具栏和小地图）。预览时鼠标移到画板上，左侧会出现块拖动"
                 "手柄，可以像图片一样移动整个画板。双击进入编辑：桌面端原地编辑，工具栏淡入；iOS 和 Android 直接全屏。"
                 "三种退出方式：点击画板外的编辑器、按 Esc，或在全屏时点 ⤢ 按钮（未完成的文字编辑会被提交）。再次点击已激活的"
                 "文字、填充或橡皮按钮会回到钢笔。"});

    b.heading({"Two top-level pens + More + two erasers + fill", "两支主笔 + 更多笔 + 两把橡皮 + 填充"});
    b.bullets({{"The rail's top level holds only the two most used pens, Pen and Highlighter; Pencil, Marker and Liner sit "
                "behind \"+ More pens\"",
                "工具栏第一层只放最常用的两支笔：钢笔和荧光笔；铅笔、马克笔和针管笔收在「+ 更多笔」里"},
               {"Pen: a solid stroke whose width follows the pressure", "钢笔：实心笔迹，粗细随压感变化"},
               {"Pencil (in \"+ More pens\"): a stipple paper-grain texture over every stroke, like graphite on paper; the "
                "pressure sets the opacity",
                "铅笔（在「+ 更多笔」中）：每一笔都带有纸张颗粒纹理，像石墨划过纸面；压感决定浓淡"},
               {"Marker (in \"+ More pens\"): broad, saturated and fully opaque", "马克笔（在「+ 更多笔」中）：宽、饱和、完全不透明"},
               {"Highlighter: semi-transparent with a fixed width; overlapping passes do not darken, the brightest pass "
                "wins",
                "荧光笔：半透明、固定宽度；重叠涂抹不会变深，以最亮的一笔为准"},
               {"Whole-stroke eraser: removes every stroke it touches (undoable)", "整笔橡皮：擦掉碰到的每一整笔（可撤销）"},
               {"Partial eraser: clears only the touched part of a stroke by splitting the stroke",
                "局部橡皮：把笔迹切开，只擦掉碰到的那一段"},
               {"Fill (paint bucket): a tap inside a region closed by strokes fills it, on the active layer and in the "
                "active pen colour; undoable",
                "填充（油漆桶）：点击由笔迹围成的封闭区域即可填充，落在当前图层、使用当前笔的颜色；可撤销"},
               {"Text box: a tap on empty space places a new text box and a tap on an existing one edits it in place; "
                "Enter commits, Shift+Enter breaks the line, Esc cancels, and committing an empty text deletes the box; "
                "the colour follows the current ink colour and the font size reuses the tool's width memory",
                "文字框：点击空白处放一个新文字框，点击已有的文字框就地编辑；Enter 提交，Shift+Enter 换行，Esc 取消，"
                "提交空文字会删除该框；颜色跟随当前墨色，字号沿用该工具记住的宽度"},
               {"Decoration (smiley icon): opens the decoration panel with the 4 built-in packs (Stickers / Stamps / "
                "Tape / Sticky Notes); the chosen piece drops at the canvas centre and belongs to the canvas (it scales, "
                "exports and syncs with it); once selected it moves, scales and rotates with the same handles as strokes "
                "and text boxes",
                "装饰（笑脸图标）：打开装饰面板，含 4 个内置素材包（贴纸 / 印章 / 胶带 / 便签）；选中的装饰落在画板中央并属于"
                "画板（随画板缩放、导出和同步）；选中后可用与笔迹、文字框相同的手柄移动、缩放和旋转"}});
    b.paragraph({"Each pen remembers its own colour and width: switching pencil → marker → pencil brings the pencil's "
                 "set-up back. The \"More pens\" rail button (a pencil glyph with a ⊕ badge) opens three tool variants, "
                 "Pencil, Marker and Liner (a thin, crisp pen stroke filed under the markers). Colour and width are set "
                 "with the swatch and slider chips, not inside presets.",
                 "每支笔都记住自己的颜色和粗细：铅笔 → 马克笔 → 铅笔切换回来，铅笔的设置依旧。工具栏上的「更多笔」按钮"
                 "（带 ⊕ 角标的铅笔图标）打开三种工具变体：铅笔、马克笔和针管笔（细而利落的笔迹，归在马克笔一类）。"
                 "颜色和粗细用色块和滑杆设置，不在预设里。"});
    b.paragraph({"The rail's active state: choosing Pencil or Marker from \"More pens\" lights the More pens button; Liner "
                 "(whose base tool is the pen but whose family is the markers) lights it too. Tapping the top-level Pen or "
                 "Highlighter button clears the preset and returns to the bare tool.",
                 "工具栏的激活状态：从「更多笔」选铅笔或马克笔时，「更多笔」按钮会亮起；针管笔（基础工具是钢笔，但属于马克笔"
                 "一类）也会让它亮起。点击第一层的钢笔或荧光笔按钮会清除预设，回到基础工具。"});

    b.heading({"Layers", "图层系统"});
    b.bullets({{"The toolbar's \"Layers\" button opens the layers panel; \"+ Add layer\" adds a layer, up to 10 layers",
                "工具栏的「图层」按钮打开图层面板；「+ 添加图层」新增图层，最多 10 层"},
               {"Each layer is shown or hidden on its own with the eye icon", "每个图层都可以用眼睛图标单独显示或隐藏"},
               {"Per-layer opacity: a 0–100% slider in the panel dims a whole layer; SVG and raster (PNG) exports carry it",
                "图层透明度：面板里 0–100% 的滑杆调整整层的深浅；SVG 和位图（PNG）导出都会保留"},
               {"Rename, reorder and delete in the same panel; a long press starts multi-select to hide or delete several "
                "layers at once",
                "在同一面板中重命名、排序和删除；长按进入多选，可一次隐藏或删除多个图层"},
               {"Strokes on hidden layers are skipped by the selection tool", "选择工具会跳过隐藏图层上的笔迹"},
               {"Lock a layer: the lock icon in its row makes it read-only, so pen, eraser, select and fill all skip it; "
                "rename, reorder and show/hide still work",
                "锁定图层：点该行的锁图标后图层变为只读，钢笔、橡皮、选择和填充都会跳过它；重命名、排序和显示/隐藏仍可使用"},
               {"Merge down: the row's trailing ⋮ menu → \"Merge down\" moves this layer's strokes to the layer below and "
                "removes this layer, after a confirmation; it cannot be undone",
                "向下合并：该行末尾的 ⋮ 菜单 →「向下合并」，确认后把本层笔迹移到下一层并删除本层；此操作无法撤销"}});

    b.heading({"Shape Recognition", "形状识别"});
    b.paragraph({"The \"Shape snap\" switch in \"Canvas settings → Snap\" turns freehand strokes into clean shapes: lines, "
                 "rectangles, circles, ellipses, triangles, diamonds, arrows and polygons. Ctrl+Z returns to the freehand "
                 "stroke.",
                 "「画板设置 → 吸附」中的「形状识别」开关会把手绘笔迹变成规整的形状：直线、矩形、圆、椭圆、三角形、菱形、箭头和"
                 "多边形。按 Ctrl+Z 可回到手绘的原样。"});
    b.paragraph({"On a grid or dot background the Snap section also offers \"Snap to grid\": with shape recognition, every "
                 "recognised vertex goes to the nearest grid intersection; freehand writing is never moved.",
                 "在方格或点阵背景上，吸附分区还提供「对齐网格」：配合形状识别，每个识别出的顶点都会落到最近的网格交点；"
                 "手写文字从不移动。"});
    b.paragraph({"On iOS / iPadOS and macOS the canvas runs on Apple PencilKit and the \"Shape snap\" switch is not shown. "
                 "On iPad, holding the Apple Pencil for about 1 s at the end of a stroke snaps it to a perfect shape, with "
                 "the iPad's Settings → Apple Pencil → \"Hold for Shape Recognition\" turned on (the default since iPadOS "
                 "14). macOS with mouse or trackpad has no recognition, and an iPad connected through Sidecar with an "
                 "Apple Pencil behaves like the iPad.",
                 "在 iOS / iPadOS 和 macOS 上，画板基于 Apple PencilKit，不显示「形状识别」开关。在 iPad 上，笔画结束时按住 "
                 "Apple Pencil 约 1 秒即可变成完美形状，前提是 iPad 的 设置 → Apple Pencil →「按住后绘制完美形状」已开启"
                 "（iPadOS 14 起默认开启）。macOS 用鼠标或触控板时没有识别；通过随航连接并使用 Apple Pencil 的 iPad，"
                 "表现与 iPad 相同。"});

    b.heading({"Color + Eyedropper", "颜色 + 取色器"});
    b.bullets({{"The colour popover has an HSV wheel and a HEX input on top, and the recent colours and a preset palette "
                "below",
                "颜色弹窗上方是 HSV 色轮和 HEX 输入，下方是最近使用的颜色和预设色板"},
               {"The pen colour previews live while sliders move or HEX is edited; Enter, a preset or the eyedropper "
                "commits and closes the popover",
                "拖动滑杆或编辑 HEX 时笔的颜色实时预览；按 Enter、点预设或用取色器都会确认并关闭弹窗"},
               {"Recent colours: the last 10 picks, kept across notes and restarts", "最近颜色：最近 10 次的选择，跨笔记、重启后仍保留"},
               {"Eyedropper: after its button is tapped, the next click on the canvas takes that pixel's colour for the "
                "active pen",
                "取色器：点它的按钮后，下一次点击画板会把该像素的颜色用于当前笔"}});

    b.heading({"Selection & Editing", "选择与编辑"});
    b.bullets({{"The select tool has two sub-modes, rectangle (the default) and lasso (a freehand polygon); a toggle shows "
                "on the rail while Select is active",
                "选择工具有两种子模式：矩形（默认）和套索（手绘多边形）；选择工具激活时工具栏上会出现切换按钮"},
               {"Rectangle: every stroke, text box or fill whose bounding box overlaps the dragged box is selected; lasso: "
                "everything enclosed is selected",
                "矩形：外框与拖出的框相交的笔迹、文字框或填充都会被选中；套索：被圈住的内容被选中"},
               {"Dragging inside the selection frame moves it; the 8 corner and edge handles scale it; the rotate disc "
                "above rotates it; text boxes scale their font size proportionally and accumulate their rotation; "
                "releasing commits (undoable)",
                "在选框内拖动可移动；8 个角和边上的手柄缩放；上方的旋转圆点旋转；文字框按比例缩放字号并累积旋转角度；"
                "松手即提交（可撤销）"},
               {"Ctrl+C / Ctrl+X / Ctrl+V copy, cut and paste; pasted strokes are offset slightly and land on the active "
                "layer",
                "Ctrl+C / Ctrl+X / Ctrl+V 复制、剪切和粘贴；粘贴的笔迹会略微错开，并落在当前图层"},
               {"Delete / Backspace removes the selection; Esc clears it; switching tools clears it too",
                "Delete / Backspace 删除选中内容；Esc 取消选择；切换工具也会取消选择"},
               {"Strokes on hidden layers are skipped by hit tests", "点击检测会跳过隐藏图层上的笔迹"},
               {"Every draw, erase, delete, move and paste is on the undo stack: Ctrl+Z back, Ctrl+Y / Ctrl+Shift+Z "
                "forward",
                "每一次绘制、擦除、删除、移动和粘贴都进入撤销栈：Ctrl+Z 撤销，Ctrl+Y / Ctrl+Shift+Z 重做"},
               {"Magic-wand selection is not available yet; move, scale and rotate work alike on strokes, text boxes and "
                "fills",
                "魔棒选择暂不可用；移动、缩放和旋转对笔迹、文字框和填充同样有效"},
               {"A floating bar of 4 buttons (Cut / Copy / Delete / Paste) is shown above a selection and stays while the "
                "user works; Paste is disabled while the clipboard is empty",
                "选中内容上方会出现 4 个按钮的浮动栏（剪切 / 复制 / 删除 / 粘贴），操作期间一直保留；剪贴板为空时粘贴不可用"}});

    b.heading({"Text Box Edit-Mode Transform", "文字框编辑态变换"});
    b.paragraph({"While a text box is being edited, 8 scale handles, 1 rotate disc and a ring for dragging the body stay "
                 "live around it, so it can be moved, resized and rotated during typing without leaving edit mode.",
                 "编辑文字框时，周围的 8 个缩放手柄、1 个旋转圆点和用于拖动的外圈都保持可用，打字过程中即可移动、缩放和旋转，"
                 "无需退出编辑。"});
    b.bullets({{"The 8 corner and edge handles resize the box without scaling the font size, so the input cursor stays "
                "put; on hover the mouse cursor shows the matching diagonal or axis arrow",
                "8 个角和边上的手柄只改变框的大小，不缩放字号，输入光标保持不动；悬停时鼠标指针显示对应的斜向或轴向箭头"},
               {"The rotate disc above the box rotates it and lifts itself above the floating inline toolbar when that "
                "toolbar sits on top",
                "框上方的旋转圆点用于旋转；浮动的行内工具栏在上方时，圆点会抬高到工具栏之上"},
               {"An outer ring about 10px wide inside the box shows the move cursor on hover and drags the whole box; the "
                "inner text area takes typing as usual",
                "框内约 10px 宽的外圈在悬停时显示移动指针，可拖动整个框；内部的文字区域照常输入"},
               {"On commit (a tap outside, Esc or Enter) the text box keeps both its new bounds and its rotation; Ctrl+Z "
                "reverts the edit and the transform as one undo step",
                "提交时（点击外部、Esc 或 Enter）文字框同时保留新的边界和旋转；Ctrl+Z 把编辑和变换作为一步撤销"},
               {"A text box selected with the Select tool scales too, and then its font size does scale proportionally: "
                "edit mode keeps the font size, Select mode scales it",
                "用选择工具选中的文字框也能缩放，此时字号会按比例缩放：编辑态保持字号，选择态缩放字号"}});

    b.heading({"View & Right-Click", "视图与右键菜单"});
    b.bullets({{"Holding Space or the middle mouse button pans for the moment; releasing it returns to drawing",
                "按住空格或鼠标中键可临时平移；松开即回到绘画"},
               {"In edit mode the wheel zooms directly (no modifier, as on the whiteboard), Ctrl+0 resets the view and "
                "Ctrl+= / Ctrl+- zoom in steps; in preview mode the wheel scrolls the note page and does not zoom the "
                "canvas",
                "编辑态下滚轮直接缩放（无需按键，与白板一致），Ctrl+0 重置视图，Ctrl+= / Ctrl+- 逐级缩放；预览态下滚轮滚动"
                "笔记页面，不缩放画板"},
               {"Right-clicking the canvas opens a context menu: in edit mode it begins with the 4 selection actions "
                "(Cut / Copy / Delete / Paste, enabled by the selection and the clipboard), then undo / redo / pan / Fit "
                "all / copy as PNG / export PNG·JPG·SVG / clear, and pan and zoom appear in edit mode only; in preview "
                "mode its last entry, \"Delete drawing\", removes the whole drawing block after a confirmation "
                "(undoable), and this entry is hidden in edit mode; the menu scrolls when it is taller than the viewport",
                "右键画板打开上下文菜单：编辑态下先是 4 个选择操作（剪切 / 复制 / 删除 / 粘贴，随选择和剪贴板启用），然后是"
                "撤销 / 重做 / 平移 / 适配全部 / 复制为 PNG / 导出 PNG·JPG·SVG / 清空，平移和缩放只在编辑态出现；预览态下"
                "最后一项「删除画板」在确认后删除整个画板块（可撤销），编辑态下不显示此项；菜单比视口高时可以滚动"},
               {"A minimap at the bottom right shows the whole canvas; a click jumps there",
                "右下角的小地图显示整个画板，点击即可跳转"},
               {"Fullscreen (⤢) has its own undo stack; Esc or the button again returns to the inline canvas with the "
                "viewport kept",
                "全屏（⤢）有独立的撤销栈；按 Esc 或再次点击按钮回到内嵌画板，视口保持不变"},
               {"Dragging the resize bar at the bottom edge of the drawing block makes the inline drawing area taller or "
                "shorter; the height is saved and comes back when the note is reopened",
                "拖动画板块底边的调整条可以让内嵌画板变高或变矮；高度会被保存，重新打开笔记时恢复"}});

    b.heading({"Export & Sync", "导出与同步"});
    b.bullets({{"PNG / JPG: rasterised as currently seen, paper colour included", "PNG / JPG：按当前所见栅格化，包含纸张颜色"},
               {"SVG: vector output with the strokes written as paths", "SVG：矢量输出，笔迹写成路径"},
               {"Copy as PNG: straight to the clipboard", "复制为 PNG：直接复制到剪贴板"},
               {"When a whole note is exported to PDF / HTML / Word, the drawing is embedded as an image",
                "整篇笔记导出为 PDF / HTML / Word 时，画板以图片形式嵌入"},
               {"Ink data syncs with the note; in encrypted vaults the strokes blob is encrypted with it",
                "笔迹数据随笔记同步；在加密笔记库中，笔迹数据会一同加密"}});

    b.heading({"Shortcuts", "快捷键"});
    b.bullets({{"Ctrl+Z / Ctrl+Y / Ctrl+Shift+Z: undo / redo", "Ctrl+Z / Ctrl+Y / Ctrl+Shift+Z：撤销 / 重做"},
               {"Touch: a two-finger tap undoes and a three-finger tap redoes (touch only; mouse and stylus never trigger "
                "it)",
                "触控：双指轻点撤销，三指轻点重做（仅限触控，鼠标和触控笔不会触发）"},
               {"Touch: a two-finger pinch zooms and a two-finger drag pans, without changing the active pen; one finger "
                "draws",
                "触控：双指捏合缩放、双指拖动平移，不会切换当前的笔；单指绘画"},
               {"Space / middle button: hold to pan; Ctrl+0 resets; Ctrl+wheel zooms",
                "空格 / 中键：按住平移；Ctrl+0 重置；Ctrl+滚轮缩放"},
               {"Delete / Backspace: removes the selected strokes with the select tool",
                "Delete / Backspace：在选择工具下删除选中的笔迹"},
               {"Ctrl+C / Ctrl+X / Ctrl+V: copy / cut / paste strokes with the select tool",
                "Ctrl+C / Ctrl+X / Ctrl+V：在选择工具下复制 / 剪切 / 粘贴笔迹"},
               {"Esc: clears the selection or leaves fullscreen", "Esc：取消选择或退出全屏"}});
    return b.take();
}

}  // namespace skerrow::guide
