#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> decorationsSection(bool chinese) {
    BodyBuilder b(chinese);
    using R = GuideColorRole;
    b.paragraph({"Stickers, tape, stamps and sticky notes are overlays that float above the text. They go with the note "
                 "into PDF, print, HTML and Word exports, looking as in the editor; Markdown exports list them at the end "
                 "of the note as plain text, since that format cannot keep their position. Decoration data is stored in "
                 "the note file and travels with encrypted sync.",
                 "贴纸、胶带、印章和便签是浮在文字上方的装饰层。导出 PDF、打印、HTML 和 Word 时会随笔记一起输出，效果与编辑器中"
                 "一致；Markdown 无法保留位置，因此会以纯文本列在笔记末尾。装饰数据保存在笔记文件中，随加密同步一起传输。"});
    // The panel has no key of its own (Ctrl+Shift+D duplicates the note); the palette entry's key is named if it gets one.
    const QString key = guideKeyText(QStringLiteral("editor.insertDecoration"));
    const QString opener = key == QStringLiteral("—")
                               ? b.t("The toolbar's decoration button or the command palette's \"Insert Decoration\"",
                                     "工具栏的装饰按钮或命令面板中的「插入装饰」")
                               : b.t("%1, the toolbar's decoration button or the command palette's \"Insert Decoration\"",
                                     "%1、工具栏的装饰按钮或命令面板中的「插入装饰」")
                                     .arg(key);
    b.paragraphText(
        b.t("%1 opens the panel (on mobile, the + menu of the keyboard accessory bar has a Decorations entry). Picking a "
            "sticker adds it. Tapping a decoration selects it and shows a toolbar above it with Copy, Delete, Color, "
            "Opacity and a Pin/Float toggle; sticky notes and stamps also get an Edit button, for text and colour on "
            "sticky notes and for text, frame shape, font and text position on stamps. The opacity button expands a "
            "slider that dims the whole decoration, and tapping the percentage returns it to 100%. Dragging moves a "
            "decoration, and the corner handles resize or rotate it.",
            "%1可以打开装饰面板（移动端在键盘辅助栏的 + 菜单中有「装饰」入口）。选一张贴纸即可添加。点击装饰会选中它，"
            "并在上方显示工具栏：复制、删除、换色、透明度和固定/浮动切换；便签和印章还有「编辑」按钮，便签可改文字和颜色，"
            "印章可改文字、边框形状、字体和文字位置。透明度按钮会展开滑杆调整整张装饰的深浅，点击百分比即恢复到 100%。"
            "拖动可移动装饰，角上的手柄可缩放或旋转。")
            .arg(opener));
    b.paragraph({"The panel has a row of category tabs across the top: \"Recently used\", \"My Library\", then \"Stickers\", "
                 "\"Stamps\", \"Tape\" and \"Sticky Notes\". Each tab shows its category alone; once decorations have been "
                 "used, the panel opens on Recently used.",
                 "面板顶部有一排分类标签：「最近用过」「我的素材」，然后是「贴纸」「印章」「胶带」「便签」。每个标签只显示自己的"
                 "分类；用过装饰之后，面板会默认打开「最近用过」。"});
    b.paragraph({"Pin mode anchors a decoration to a paragraph, which it follows when the paragraph scrolls or moves; Float "
                 "mode keeps it at a fixed place on the page whatever the scrolling. A tap outside or Esc deselects; "
                 "Delete removes the selected decoration.",
                 "「固定」模式把装饰锚定在某个段落上，段落滚动或移动时装饰跟随；「浮动」模式让装饰停在页面的固定位置，不随滚动。"
                 "点击外部或按 Esc 取消选中；按 Delete 删除选中的装饰。"});
    b.paragraph({"For overlapping decorations the toolbar's \"Bring forward\" and \"Send backward\" buttons change the "
                 "stacking order by one step, and with Shift held they go straight to the front or the back. Alt-clicking "
                 "a stack selects the next decoration below with every click.",
                 "装饰重叠时，工具栏的「上移一层」和「下移一层」按钮每次调整一层顺序，按住 Shift 点击则直接置顶或置底。"
                 "按住 Alt 点击一叠装饰，每点一次选中下面的一张。"});
    b.paragraph({"The toolbox on the right, tab \"Page → Decoration\", switches the decoration layer on or off, sets a "
                 "density limit (unlimited / 20 / 5) and marks \"Favorite Packs\", which move earlier in the category tabs. "
                 "All these preferences follow the three-tier override, global / kind / note, and change only the current "
                 "scope.",
                 "右侧工具箱的「页面 → 装饰」标签可以开关装饰层，设置数量上限（无限制 / 普通 20 张 / 极简 5 张），并标记"
                 "「收藏 Pack」，收藏的素材包在分类标签中排得更靠前。这些偏好都遵循「全局 / 类型 / 单篇」三层覆盖，只改变当前范围。"});
    b.paragraph({"The panel has 4 built-in packs: Stickers (12 emoji-style icons such as smiles, stars and fire), Stamps "
                 "(10 label-style icons such as done, urgent and info), Tape (8 ribbons in 4 colours × 2 patterns) and "
                 "Sticky Notes (4 colours, with text). All are drawn from built-in icon glyphs and vector painting, with no "
                 "image files, and are there from installation on.",
                 "面板内置 4 个素材包：贴纸（12 个 emoji 风格图标，如笑脸、星星、火焰）、印章（10 个标签风格图标，如完成、紧急、"
                 "信息）、胶带（8 条，4 种颜色 × 2 种花纹）和便签（4 种颜色，可写字）。全部由内置图标字形和矢量绘制生成，"
                 "不需要图片文件，安装后即可使用。"});
    b.paragraph({"Stamps take your own text: select a stamp, tap Edit and type (for example a name or a date in place of "
                 "DONE), and the stamp updates live. Frame and typeface are chosen from live previews: a row of thumbnails "
                 "draws each outline (circular seal, oval personal chop, verification shield, scalloped seal and more) and "
                 "each of the three typefaces (bold rubber-stamp, serif seal, typewriter) shows its own specimen. The "
                 "label sits centred or, on the circular seal only, curves along the rim; every other shape keeps it "
                 "centred inside the frame. Stamps have a distressed-ink finish. Clearing the text brings back the preset "
                 "word, Esc discards the edit, and text, shape, font and position are saved with the note and exported.",
                 "印章可以写自己的文字：选中印章，点「编辑」后输入（例如用名字或日期代替 DONE），印章实时更新。边框和字体从实时"
                 "预览中挑选：一排缩略图画出每种外形（圆形公章、椭圆私章、验证盾牌、花边印等），三种字体（粗体橡皮章、衬线印章、"
                 "打字机）各有样字。文字居中放置，只有圆形公章可以让文字沿边缘弯曲，其他形状都居中于框内。印章带有做旧的印泥效果。"
                 "清空文字会恢复预设词，按 Esc 放弃编辑；文字、形状、字体和位置都随笔记保存并导出。"});
    b.paragraph({"An image sticker (uploaded or AI-generated) takes an effect through Edit: black & white, vintage, faded, "
                 "cool, warm, invert and more, shown at once on a tap. \"Photo frame\" in the same panel gives the photo a "
                 "white paper border that fits it, a soft shadow and a slight natural tilt, never cropping it, plus a "
                 "caption in the bottom band that previews while typed. Effect, frame and caption are saved with the note "
                 "and exported.",
                 "图片贴纸（上传的或 AI 生成的）可以通过「编辑」加效果：黑白、复古、褪色、冷调、暖调、反色等，点一下立即呈现。"
                 "同一面板中的「照片相框」给照片加上贴合的白色相纸边、柔和的阴影和自然的轻微倾斜，从不裁切照片，底部白边还可以"
                 "写说明文字，输入时即时预览。效果、相框和说明都随笔记保存并导出。"});
    b.paragraph({"The order of the pack tabs follows use: the most often and most recently used move earlier. Favourite "
                 "packs (marked under Page → Decoration in the toolbox) always stay near the front; a fresh installation "
                 "starts from the built-in default order.",
                 "素材包标签的顺序跟随使用情况：用得最多、最近用过的排在前面。收藏的素材包（在工具箱「页面 → 装饰」中标记）"
                 "始终靠前；全新安装时使用内置的默认顺序。"});
    b.paragraph({"While an AI service is connected, an \"AI Pick\" button is shown near the top of the panel. It lets the AI "
                 "read the note's title and content and pick 3–5 stickers from the built-in packs, each with a short "
                 "reason; a tap inserts a suggestion. It never creates new images (that is AI Generate in the material "
                 "library).",
                 "连接 AI 服务后，面板顶部附近会显示「AI 选装饰」按钮。AI 读取笔记的标题和内容，从内置素材包中挑出 3–5 张贴纸，"
                 "每张附一句理由；点一下即可插入。它从不创建新图片（那是素材库中的「AI 生成」）。"});
    b.paragraph({"The first tab of the category bar is \"Recently used\": the decorations inserted lately, newest first. It "
                 "reflects the current vault only (each vault keeps its own history), and the tab stays hidden until there "
                 "is some history.",
                 "分类栏的第一个标签是「最近用过」：最近插入的装饰，最新的在前。它只反映当前笔记库（每个库有自己的记录），"
                 "在有记录之前不显示。"});
    b.paragraph({"Your own images: in the \"My Library\" tab, \"Add image\" picks a file and \"Paste\" takes the image on "
                 "the clipboard (the common image formats work). Removing a sticker from the library leaves the copies "
                 "already placed in notes. The \"Material Library\" is shared by every vault on this device but does not "
                 "sync to other devices; a backup is exported under Settings → Backup & Restore → Material Library.",
                 "自己的图片：在「我的素材」标签中，「上传图片」选择文件，「粘贴」读取剪贴板中的图片（常见图片格式均可）。"
                 "从素材库删除贴纸不影响已放进笔记的副本。「素材库」由本机所有笔记库共享，但不会同步到其他设备；"
                 "可以在 设置 → 备份与恢复 → 素材库 中导出备份。"});
    b.paragraph({"Once the library holds a handful of stickers, a backup reminder is shown in the panel; its \"Backup & "
                 "Restore\" button jumps straight to that section of the settings.",
                 "素材库里有了一些贴纸后，面板会显示备份提醒；点其中的「备份与恢复」按钮可直接跳到设置中的对应分区。"});
    b.paragraph({"The colour picker treats the two kinds of sticker differently: built-in icons are recoloured whole (red "
                 "gives a red silhouette), while uploaded images get a gentle tint multiplied onto the picture that keeps "
                 "light and shadow (pure black pixels stay black). Transparent areas of an image show the current paper "
                 "colour, as under every decoration, so an image whose white background should survive needs an opaque "
                 "background filled in before the screenshot is taken.",
                 "换色对两类贴纸的处理不同：内置图标整体换色（选红色就是红色剪影）；上传的图片则以正片叠底方式轻微着色，保留明暗"
                 "（纯黑像素仍是黑色）。图片的透明区域会透出当前纸张颜色，所有装饰都是如此；如果想保留白色背景，请在截图前先填上"
                 "不透明的背景。"});
    b.paragraph({"Stickers of your own design: in the \"My Library\" tab, \"AI Generate\", next to Add image and Paste, takes "
                 "a short description and a count of 4, 7 or 10; the results land in the material library when ready. An "
                 "OpenAI-compatible cloud service must be configured in Settings. Generation can be cancelled at any time, "
                 "and only the typed description is sent to the AI, never the note's title, body or tags.",
                 "自己设计的贴纸：在「我的素材」标签中，「上传图片」和「粘贴」旁边的「AI 生成」接受一句简短描述和 4、7 或 10 的"
                 "数量，生成完成后放入素材库。需要先在设置中配置兼容 OpenAI 的云服务。生成随时可以取消，发送给 AI 的只有你输入"
                 "的描述，从不包括笔记的标题、正文或标签。"});
    b.paragraph({"Decorations can be placed anywhere in the note, also on top of whiteboard or drawing blocks, and stay "
                 "where they are dropped. Decorations that are to scale and export with a canvas are placed after entering "
                 "the canvas's edit mode, and then belong to the canvas itself.",
                 "装饰可以放在笔记的任何位置，也可以放在白板或画板块上方，放在哪里就停在哪里。想让装饰随画布缩放和导出，"
                 "请先进入画布的编辑模式再放置，这样装饰就属于画布本身。"});
    b.infoGrid({{"track_changes", {"Tap to select", "点击选中"},
                 {"Shows toolbar with delete, color, pin, and more", "弹出工具栏，含删除、换色、固定等"}, R::primary},
                {"zoom_out_map", {"Drag to move", "拖动定位"}, {"Place anywhere on the page", "可放到页面任意位置"}, R::secondary},
                {"push_pin_outlined", {"Pin / Float", "固定 / 浮动"}, {"Pin tracks a paragraph when you scroll", "固定模式跟随段落滚动"},
                 R::tertiary},
                {"opacity", {"Opacity", "透明度"}, {"Slider dims the whole decoration", "滑杆调整整张装饰深浅"}, R::tertiary},
                {"edit_note_outlined", {"Sticky notes", "便签编辑"},
                 {"Tap Edit in the toolbar to change text and color", "从工具栏点「编辑」修改文字和颜色"}, R::outline},
                {"tune", {"Decoration prefs", "装饰偏好"}, {"Toolbox Page → Decoration to tweak defaults", "工具箱「页面 → 装饰」可改默认开关"},
                 R::primary},
                {"bookmark", {"Material Library", "素材库"},
                 {"Upload images or paste from clipboard (shared across vaults, local-only)",
                  "上传图片或粘贴剪贴板图（跨库共享 · 仅本机）"},
                 R::secondary},
                {"lightbulb", {"AI Pick", "AI 选装饰"}, {"Let AI pick stickers from this note", "让 AI 按笔记内容挑贴纸"}, R::tertiary},
                {"brush_outlined", {"AI Generate", "AI 生成"}, {"Draw transparent stickers from one line", "一句话画出透明背景贴纸"},
                 R::primary}});
    return b.take();
}

}  // namespace skerrow::guide
