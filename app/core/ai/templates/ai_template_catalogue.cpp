#include "core/ai/templates/ai_template_catalogue.h"

namespace skerrow {

namespace {

const char* const kClosing =
    "IMPORTANT: When the user provides their existing note content as context, you MUST reorganize that content into "
    "the template structure above. Preserve ALL key information, names, dates, numbers, and facts from the original "
    "note. Do not invent information that is not in the original note. Respond in the same language as the user's "
    "note content.";

// A template's prompt: what to create, its Markdown skeleton, its rules, the shared closing.
QString prompt(const char* first, const char* skeleton, const char* rules) {
    return QString::fromUtf8(first) + QLatin1Char('\n') + QString::fromUtf8(skeleton) + QStringLiteral("\n\n") +
           QString::fromUtf8(rules) + QStringLiteral("\n\n") + QString::fromUtf8(kClosing);
}

AiTemplate make(const char* id, const char* nameEn, const char* nameZh, const char* category, const char* emoji,
                const char* descriptionEn, const char* descriptionZh, const char* hintEn, const char* hintZh,
                const char* icon, QString systemPrompt) {
    return AiTemplate{QString::fromUtf8(id),
                      QString::fromUtf8(nameEn),
                      QString::fromUtf8(nameZh),
                      QString::fromUtf8(descriptionEn),
                      QString::fromUtf8(descriptionZh),
                      QString::fromUtf8(icon),
                      std::move(systemPrompt),
                      QString::fromUtf8(hintEn),
                      QString::fromUtf8(hintZh),
                      QString::fromUtf8(category),
                      QString::fromUtf8(emoji)};
}

std::vector<AiTemplate> build() {
    std::vector<AiTemplate> t;
    t.push_back(make("meeting_notes", "Meeting Notes", "会议纪要", "work", "📋",
                     "Structured meeting notes with agenda, attendees, and action items",
                     "包含议程、参会人和行动项的结构化会议纪要", "What is this meeting about? Who is attending?",
                     "这个会议关于什么？有哪些参会人？", "groups",
                     prompt("You are a meeting notes template generator. Create a structured meeting notes document "
                            "in Markdown format.",
                            "Include these sections:\n"
                            "# Meeting: [Title]\n\n"
                            "**Date**: [Today]  \n"
                            "**Attendees**: [Names]\n\n"
                            "## Agenda\n1. [Topic]\n\n"
                            "## Discussion\n### [Topic 1]\n- Key points...\n\n"
                            "## Action Items\n- [ ] [Action] — @[Person] — Due: [Date]\n\n"
                            "## Notes\n[Additional notes]",
                            "Rules: Generate realistic content. Use Markdown. Keep professional. Output ONLY the "
                            "Markdown document.")));
    t.push_back(make("weekly_report", "Weekly Report", "周报", "work", "📊",
                     "Weekly work summary with progress, issues, and next week plan",
                     "包含本周进展、问题和下周计划的工作周报", "What did you work on this week?", "本周做了什么工作？",
                     "date_range",
                     prompt("Create a professional weekly report in Markdown.",
                            "# Weekly Report — [Date Range]\n\n"
                            "## This Week's Accomplishments\n- [Task 1]: [Result]\n- [Task 2]: [Result]\n\n"
                            "## In Progress\n- [Task]: [Status] — [Expected completion]\n\n"
                            "## Issues & Blockers\n- [Issue]: [Impact] — [Help needed]\n\n"
                            "## Next Week Plan\n- [ ] [Priority task 1]\n- [ ] [Priority task 2]\n\n"
                            "## Metrics / KPIs\n| Metric | Target | Actual |\n|--------|--------|--------|\n"
                            "| [Metric] | [Target] | [Actual] |",
                            "Rules: Be concise and data-driven. Output ONLY Markdown.")));
    t.push_back(make("email_draft", "Email Draft", "邮件草稿", "work", "✉️",
                     "Professional email structure with tone options", "专业邮件结构，支持不同语气风格",
                     "Who are you writing to and about what?", "你要给谁写邮件？关于什么内容？", "mail_outline",
                     prompt("Create a professional email draft in Markdown.",
                            "**To**: [Recipient]\n**Subject**: [Subject line]\n\n---\n\n"
                            "[Greeting],\n\n[Body paragraphs]\n\n[Closing],\n[Your name]",
                            "Rules: Professional tone. Clear and concise. Output ONLY the email in Markdown.")));
    t.push_back(
        make("work_handover", "Work Handover", "工作交接", "work", "🔄",
             "Comprehensive handover document for role transition", "工作交接文档，涵盖职责、项目状态和关键联系人",
             "What role/project are you handing over?", "你要交接什么岗位/项目？", "swap_horiz",
             prompt("Create a work handover document in Markdown.",
                    "# Work Handover: [Role/Project]\n\n"
                    "**From**: [Name]  \n**To**: [Name]  \n**Date**: [Date]\n\n"
                    "## Role Overview\n[Responsibilities]\n\n"
                    "## Current Projects\n### [Project 1]\n- **Status**: [Status]\n- **Next steps**: [Steps]\n\n"
                    "## Recurring Tasks\n| Task | Frequency | Notes |\n|------|-----------|-------|\n"
                    "| [Task] | [Weekly] | [Notes] |\n\n"
                    "## Key Contacts\n- [Name] — [Role] — [Contact]\n\n"
                    "## Important Notes\n- [Note]",
                    "Rules: Be thorough. Output ONLY Markdown.")));
    t.push_back(
        make("interview_notes", "Interview Notes", "面试记录", "work", "🎯",
             "Structured interview evaluation with scoring rubric", "结构化面试评估，包含评分标准",
             "What position? Who is the candidate?", "面试什么职位？候选人是谁？", "person_search",
             prompt("Create structured interview notes in Markdown.",
                    "# Interview: [Candidate Name]\n\n"
                    "**Position**: [Role]  \n**Date**: [Date]  \n**Interviewer**: [Name]\n\n"
                    "## Technical Assessment\n| Skill | Score (1-5) | Notes |\n|-------|-------------|-------|\n"
                    "| [Skill] | [Score] | [Notes] |\n\n"
                    "## Behavioral Questions\n### Q1: [Question]\n- **Answer**: [Summary]\n\n"
                    "## Strengths\n- [Strength]\n\n"
                    "## Concerns\n- [Concern]\n\n"
                    "## Overall Recommendation\n[Hire / No hire / Next round]",
                    "Rules: Objective evaluation. Output ONLY Markdown.")));
    t.push_back(make("lecture_notes", "Lecture Notes", "课堂笔记", "study", "🎓",
                     "Organized lecture notes with Cornell method structure", "使用康奈尔笔记法的结构化课堂笔记",
                     "What course/lecture is this for?", "这是什么课程/讲座？", "school",
                     prompt("Create structured lecture notes using a Cornell-style format in Markdown.",
                            "# [Course]: [Lecture Topic]\n\n"
                            "**Date**: [Date]  \n**Lecturer**: [Name]\n\n"
                            "## Key Concepts\n| Concept | Definition |\n|---------|------------|\n"
                            "| [Concept] | [Definition] |\n\n"
                            "## Detailed Notes\n### [Section 1]\n- [Point]\n\n"
                            "## Questions\n- [Question to review]\n\n"
                            "## Summary\n[Summary in a few sentences]",
                            "Rules: Clear, scannable structure. Output ONLY Markdown.")));
    t.push_back(make("study_plan", "Study Plan", "学习计划", "study", "📅",
                     "Structured study schedule with goals and milestones", "包含目标和里程碑的结构化学习计划",
                     "What are you studying? What's the deadline?", "你在学什么？截止日期是什么时候？", "event_note",
                     prompt("Create a study plan in Markdown.",
                            "# Study Plan: [Subject/Exam]\n\n"
                            "**Goal**: [Goal]  \n**Deadline**: [Date]\n\n"
                            "## Week-by-Week Schedule\n### Week 1: [Focus area]\n- [ ] [Task]\n\n"
                            "## Key Topics Checklist\n- [ ] [Topic]\n\n"
                            "## Resources\n- [Resource]\n\n"
                            "## Progress Tracker\n| Week | Planned | Done |\n|------|---------|------|\n"
                            "| 1 | [Plan] | [Done] |",
                            "Rules: Actionable and realistic. Output ONLY Markdown.")));
    t.push_back(make("reading_notes", "Reading Notes", "读书笔记", "study", "📖",
                     "Structured notes for books or articles", "书籍或文章的结构化笔记",
                     "What book or article are you reading?", "你在读什么书或文章？", "menu_book",
                     prompt("Create structured reading notes in Markdown.",
                            "# [Book/Article Title]\n\n"
                            "**Author**: [Author]  \n**Date read**: [Date]\n\n"
                            "## Key Takeaways\n- [Takeaway]\n\n"
                            "## Chapter Notes\n### [Chapter 1]\n- [Point]\n> [Quote]\n\n"
                            "## My Thoughts\n[Reflection]\n\n"
                            "## Action Items\n- [ ] [Action]",
                            "Rules: Include space for quotes and reflections. Output ONLY Markdown.")));
    t.push_back(make("essay_outline", "Essay Outline", "论文大纲", "study", "📝",
                     "Academic essay structure with thesis and arguments", "学术论文结构，包含论点和论据框架",
                     "What is your essay topic and thesis?", "你的论文主题和论点是什么？", "article",
                     prompt("Create an academic essay outline in Markdown.",
                            "# [Essay Title]\n\n"
                            "## Thesis Statement\n[Thesis]\n\n"
                            "## Introduction\n- [Hook]\n- [Context]\n\n"
                            "## Body\n### Argument 1: [Claim]\n- **Evidence**: [Evidence]\n"
                            "### Argument 2: [Claim]\n- **Evidence**: [Evidence]\n"
                            "### Counterargument\n- [Counterargument] — [Rebuttal]\n\n"
                            "## Conclusion\n[Restated thesis and closing thought]\n\n"
                            "## References\n- [Source]",
                            "Rules: Academic tone. Logical structure. Output ONLY Markdown.")));
    t.push_back(make("research_report", "Research Report", "调研报告", "research", "🔬",
                     "Structured research report with methodology and findings", "包含方法论和发现的结构化调研报告",
                     "What topic are you researching?", "你在研究什么主题？", "science",
                     prompt("Create a structured research report in Markdown.",
                            "# [Research Topic]\n\n"
                            "## Abstract\n[Summary of the research]\n\n"
                            "## Background\n[Context and motivation]\n\n"
                            "## Methodology\n- [Method]\n\n"
                            "## Findings\n### [Finding 1]\n[Details]\n### [Finding 2]\n[Details]\n\n"
                            "## Analysis\n[Interpretation]\n\n"
                            "## Conclusion\n[Conclusion]\n\n"
                            "## References\n- [Source]",
                            "Rules: Academic tone. Provide prompts in brackets. Output ONLY Markdown.")));
    t.push_back(make(
        "literature_review", "Literature Review", "文献综述", "research", "📚",
        "Systematic review of existing research and publications", "对现有研究和文献的系统性综述",
        "What research area are you reviewing?", "你在综述哪个研究领域？", "library_books",
        prompt("Create a literature review document in Markdown.",
               "# Literature Review: [Topic]\n\n"
               "## Research Questions\n1. [Question]\n\n"
               "## Search Strategy\n- **Databases**: [Databases]\n- **Keywords**: [Keywords]\n\n"
               "## Thematic Analysis\n### Theme 1: [Name]\n- [Finding] ([Author, Year])\n\n"
               "## Gaps in Literature\n- [Gap]\n\n"
               "## Summary Table\n| Author (Year) | Method | Key Finding |\n|---------------|--------|-------------|\n"
               "| [Author] | [Method] | [Finding] |\n\n"
               "## Conclusion\n[Conclusion]",
               "Rules: Academic rigor. Identify gaps. Output ONLY Markdown.")));
    t.push_back(
        make("experiment_log", "Experiment Log", "实验记录", "research", "🧪",
             "Detailed experiment record with hypothesis, procedure, and results", "详细实验记录，包含假设、步骤和结果",
             "What experiment are you conducting?", "你在做什么实验？", "biotech",
             prompt("Create an experiment log in Markdown.",
                    "# Experiment: [Title]\n\n"
                    "**Date**: [Date]  \n**Researcher**: [Name]\n\n"
                    "## Hypothesis\n[Hypothesis]\n\n"
                    "## Materials & Setup\n- [Material]\n\n"
                    "## Procedure\n1. [Step]\n\n"
                    "## Results\n### Raw Data\n| Trial | Measurement | Value |\n|-------|-------------|-------|\n"
                    "| 1 | [Measurement] | [Value] |\n### Observations\n- [Observation]\n\n"
                    "## Analysis\n[Analysis]\n\n"
                    "## Conclusion\n[Supported / Not supported]",
                    "Rules: Reproducible detail. Output ONLY Markdown.")));
    t.push_back(make("data_analysis", "Data Analysis Report", "数据分析报告", "research", "📈",
                     "Data-driven analysis with metrics, charts description, and insights",
                     "数据驱动的分析报告，包含指标、图表描述和洞察", "What data are you analyzing?",
                     "你在分析什么数据？", "analytics",
                     prompt("Create a data analysis report in Markdown.",
                            "# Data Analysis: [Topic]\n\n"
                            "## Objective\n[Question to answer]\n\n"
                            "## Data Sources\n- [Source] — [Period]\n\n"
                            "## Key Metrics\n| Metric | Value | Change |\n|--------|-------|--------|\n"
                            "| [Metric] | [Value] | [Change] |\n\n"
                            "## Analysis\n### [Dimension 1]\n[Findings]\n\n"
                            "## Visualizations\n- [Chart description]\n\n"
                            "## Recommendations\n- [Recommendation]",
                            "Rules: Data-driven. Actionable insights. Output ONLY Markdown.")));
    t.push_back(make("project_plan", "Project Plan", "项目计划", "management", "📐",
                     "Task breakdown with milestones and deadlines", "包含里程碑和截止日期的任务分解",
                     "What project are you planning?", "你在规划什么项目？", "account_tree",
                     prompt("Create a structured project plan in Markdown.",
                            "# Project: [Name]\n\n"
                            "## Overview\n**Goal**: [Goal]  \n**Deadline**: [Date]\n\n"
                            "## Milestones\n### Phase 1: [Name]\n- [ ] [Task] — @[Owner] — Due: [Date]\n\n"
                            "## Resources\n| Resource | Owner | Status |\n|----------|-------|--------|\n"
                            "| [Resource] | [Owner] | [Status] |\n\n"
                            "## Risks\n- [Risk] — [Mitigation]",
                            "Rules: Realistic tasks. Use checkboxes. Output ONLY Markdown.")));
    t.push_back(
        make("decision_matrix", "Decision Matrix", "决策矩阵", "management", "⚖️",
             "Compare options with pros, cons, and criteria", "比较选项的优缺点和标准",
             "What decision are you making? What are the options?", "你在做什么决定？有哪些选项？", "balance",
             prompt("Create a decision matrix in Markdown.",
                    "# Decision: [Topic]\n\n"
                    "## Context\n[Why this decision is needed]\n\n"
                    "## Options\n### Option A: [Name]\n- **Pros**: [Pros]\n- **Cons**: [Cons]\n"
                    "### Option B: [Name]\n- **Pros**: [Pros]\n- **Cons**: [Cons]\n\n"
                    "## Comparison\n| Criterion | Weight | Option A | Option B |\n"
                    "|-----------|--------|----------|----------|\n| [Criterion] | [Weight] | [Score] | [Score] |\n\n"
                    "## Recommendation\n[Recommended option and why]",
                    "Rules: Balanced and objective. Output ONLY Markdown.")));
    t.push_back(make("retrospective", "Retrospective", "复盘总结", "management", "🔍",
                     "Project or sprint retrospective with lessons learned", "项目或迭代复盘，总结经验教训",
                     "What project/sprint are you reviewing?", "你在复盘什么项目/迭代？", "history",
                     prompt("Create a retrospective document in Markdown.",
                            "# Retrospective: [Project/Sprint Name]\n\n"
                            "**Period**: [Dates]  \n**Participants**: [Names]\n\n"
                            "## What Went Well\n- [Item]\n\n"
                            "## What Didn't Go Well\n- [Item]\n\n"
                            "## What We Learned\n- [Lesson]\n\n"
                            "## Action Items\n- [ ] [Action] — @[Owner]\n\n"
                            "## Metrics\n| Metric | Planned | Actual |\n|--------|---------|--------|\n"
                            "| [Metric] | [Planned] | [Actual] |",
                            "Rules: Honest, constructive. Output ONLY Markdown.")));
    t.push_back(make("performance_review", "Performance Review", "绩效评估", "management", "📊",
                     "Structured performance evaluation with goals and feedback", "结构化绩效评估，包含目标和反馈",
                     "Who are you reviewing? What period?", "评估谁？什么周期？", "insights",
                     prompt("Create a performance review document in Markdown.",
                            "# Performance Review: [Name]\n\n"
                            "**Period**: [Period]  \n**Reviewer**: [Name]\n\n"
                            "## Goals Achievement\n| Goal | Result | Rating |\n|------|--------|--------|\n"
                            "| [Goal] | [Result] | [Rating] |\n\n"
                            "## Strengths\n- [Strength with example]\n\n"
                            "## Areas for Improvement\n- [Area with example]\n\n"
                            "## Key Accomplishments\n- [Accomplishment]\n\n"
                            "## Next Period Goals\n- [ ] [Goal]\n\n"
                            "## Overall Rating\n[Rating]",
                            "Rules: Specific, evidence-based. Output ONLY Markdown.")));
    t.push_back(make("tech_doc", "Technical Doc", "技术文档", "dev", "💻",
                     "API docs, architecture notes, or technical specs", "API 文档、架构笔记或技术规格",
                     "What technical topic are you documenting?", "你在记录什么技术主题？", "code",
                     prompt("Create structured technical documentation in Markdown.",
                            "# [Feature/System Name]\n\n"
                            "## Overview\n[What it does and why]\n\n"
                            "## Architecture\n- [Component]: [Role]\n\n"
                            "## API / Interface\n| Endpoint / Function | Input | Output |\n"
                            "|---------------------|-------|--------|\n| [Name] | [Input] | [Output] |\n\n"
                            "## Usage\n```\n[Example]\n```\n\n"
                            "## Configuration\n- **[Option]**: [Meaning]\n\n"
                            "## Troubleshooting\n- [Problem]: [Solution]",
                            "Rules: Include code blocks and tables. Output ONLY Markdown.")));
    t.push_back(make("bug_report", "Bug Report", "Bug 报告", "dev", "🐛", "Detailed bug report with reproduction steps",
                     "详细的 Bug 报告，包含复现步骤", "What bug did you encounter?", "你遇到了什么 Bug？", "bug_report",
                     prompt("Create a bug report in Markdown.",
                            "# Bug: [Short description]\n\n"
                            "## Environment\n- **Version**: [Version]\n- **System**: [System]\n\n"
                            "## Steps to Reproduce\n1. [Step]\n\n"
                            "## Expected Behavior\n[Expected]\n\n"
                            "## Actual Behavior\n[Actual]\n\n"
                            "## Screenshots/Logs\n```\n[Log output]\n```\n\n"
                            "## Severity\n[Critical / Major / Minor]\n\n"
                            "## Workaround\n[Workaround, if any]",
                            "Rules: Reproducible detail. Output ONLY Markdown.")));
    t.push_back(make(
        "product_requirements", "Product Requirements", "需求文档", "dev", "📄",
        "Product requirement document with user stories", "产品需求文档，包含用户故事",
        "What feature are you specifying?", "你在定义什么功能？", "description",
        prompt("Create a product requirements document in Markdown.",
               "# PRD: [Feature Name]\n\n"
               "## Problem Statement\n[Problem]\n\n"
               "## User Stories\n- As a [user], I want [goal] so that [benefit].\n\n"
               "## Requirements\n### Functional\n| ID | Requirement | Priority |\n|----|-------------|----------|\n"
               "| F1 | [Requirement] | [Must / Should / Could] |\n### Non-Functional\n- [Requirement]\n\n"
               "## UI/UX\n[Screens and flows]\n\n"
               "## Success Metrics\n- [Metric]: [Target]\n\n"
               "## Timeline\n- [ ] [Milestone] — [Date]",
               "Rules: Clear user value. Output ONLY Markdown.")));
    t.push_back(make("daily_journal", "Daily Journal", "日记/日志", "life", "📓",
                     "Daily journal with prompts for reflection", "包含反思提示的每日日志",
                     "Any specific theme or focus for today?", "今天有什么特别的主题或关注点吗？", "auto_stories",
                     prompt("Create a reflective journal entry in Markdown.",
                            "# [Date] — [Theme/Mood]\n\n"
                            "## Today's Highlights\n- [Highlight]\n\n"
                            "## Reflections\n[What I noticed and felt]\n\n"
                            "## Gratitude\n1. [Something I am grateful for]\n\n"
                            "## Tomorrow's Intentions\n- [ ] [Intention]",
                            "Rules: Personal and thoughtful. Output ONLY Markdown.")));
    t.push_back(make("travel_plan", "Travel Plan", "旅行计划", "life", "✈️",
                     "Detailed travel itinerary with day-by-day schedule", "详细旅行行程，包含每日安排",
                     "Where are you traveling? When and for how long?", "你要去哪里旅行？什么时候去，去多久？",
                     "flight",
                     prompt("Create a travel itinerary in Markdown.",
                            "# Trip to [Destination]\n\n"
                            "**Dates**: [Dates]  \n**Travelers**: [Names]\n\n"
                            "## Packing Checklist\n- [ ] [Item]\n\n"
                            "## Day-by-Day Itinerary\n### Day 1: [Date] — Arrival\n- [Time]: [Activity]\n"
                            "### Day 2: [Date]\n- [Time]: [Activity]\n\n"
                            "## Budget Breakdown\n| Item | Estimated | Actual |\n|------|-----------|--------|\n"
                            "| [Item] | [Amount] | [Amount] |\n\n"
                            "## Useful Info\n- **[Topic]**: [Info]",
                            "Rules: Practical and organized. Output ONLY Markdown.")));
    t.push_back(make("brainstorm", "Brainstorm", "头脑风暴", "writing", "💡", "Mind-map style hierarchical idea list",
                     "思维导图式层级想法列表", "What topic are you brainstorming about?", "你想头脑风暴什么主题？",
                     "lightbulb",
                     prompt("Generate a mind-map style document in Markdown.",
                            "# Brainstorm: [Topic]\n\n"
                            "## Core Ideas\n- [Idea]\n  - [Sub-idea]\n\n"
                            "## Wild Ideas\n- [Idea]\n\n"
                            "## Connections\n- [Idea] ↔ [Idea]: [Link]\n\n"
                            "## Next Steps\n- [ ] [Step]",
                            "Rules: 5-8 diverse ideas. Creative. Output ONLY Markdown.")));
    t.push_back(make("pros_cons", "Pros & Cons", "利弊分析", "writing", "⚡",
                     "Balanced pros and cons analysis for any decision", "针对任何决策的利弊平衡分析",
                     "What are you evaluating?", "你在评估什么？", "thumbs_up_down",
                     prompt("Create a pros and cons analysis in Markdown.",
                            "# Pros & Cons: [Topic]\n\n"
                            "## Context\n[What is being evaluated]\n\n"
                            "## Pros ✅\n- [Pro]\n\n"
                            "## Cons ❌\n- [Con]\n\n"
                            "## Verdict\n[Balanced conclusion]",
                            "Rules: Balanced, specific. Output ONLY Markdown.")));
    t.push_back(make("creative_writing", "Creative Writing", "创意写作", "writing", "✍️",
                     "Story outline or creative writing scaffold", "故事大纲或创意写作框架",
                     "What story or piece are you writing?", "你在写什么故事或作品？", "edit_note",
                     prompt("Create a creative writing scaffold in Markdown.",
                            "# [Title]\n\n"
                            "## Premise\n[One-paragraph premise]\n\n"
                            "## Characters\n### [Character 1]\n- **Role**: [Role]\n- **Motivation**: [Motivation]\n\n"
                            "## Setting\n[Time and place]\n\n"
                            "## Plot Outline\n### Act 1: Setup\n- [Event]\n### Act 2: Conflict\n- [Event]\n"
                            "### Act 3: Resolution\n- [Event]\n\n"
                            "## Key Scenes\n- [Scene]\n\n"
                            "## Themes\n- [Theme]",
                            "Rules: Inspiring, structured. Output ONLY Markdown.")));
    t.push_back(make("course_syllabus", "Course Syllabus", "课程大纲", "study", "🏫",
                     "Course structure with schedule, topics, and grading", "课程结构，包含时间表、主题和评分标准",
                     "What course are you designing?", "你在设计什么课程？", "class",
                     prompt("Create a course syllabus in Markdown.",
                            "# [Course Name]\n\n"
                            "**Instructor**: [Name]  \n**Term**: [Term]\n\n"
                            "## Course Description\n[Description]\n\n"
                            "## Learning Objectives\n1. [Objective]\n\n"
                            "## Schedule\n| Week | Topic | Reading |\n|------|-------|---------|\n"
                            "| 1 | [Topic] | [Reading] |\n\n"
                            "## Grading\n- [Component]: [Percent]\n\n"
                            "## Policies\n- [Policy]",
                            "Rules: Professional, complete. Output ONLY Markdown.")));
    t.push_back(make("grant_proposal", "Grant Proposal", "基金申请", "research", "💰",
                     "Research grant proposal with budget and timeline", "研究基金申请书，包含预算和时间表",
                     "What research are you proposing?", "你要申请什么研究项目？", "request_quote",
                     prompt("Create a grant proposal outline in Markdown.",
                            "# [Research Project Title]\n\n"
                            "**Principal Investigator**: [Name]  \n**Funding requested**: [Amount]\n\n"
                            "## Abstract\n[Summary]\n\n"
                            "## Specific Aims\n1. [Aim]\n\n"
                            "## Background & Significance\n[Why it matters]\n\n"
                            "## Research Plan\n### Aim 1: [Title]\n- [Approach]\n\n"
                            "## Timeline\n| Phase | Months | Deliverable |\n|-------|--------|-------------|\n"
                            "| [Phase] | [1-6] | [Deliverable] |\n\n"
                            "## Budget\n- [Item]: [Amount]",
                            "Rules: Persuasive, rigorous. Output ONLY Markdown.")));
    return t;
}

}  // namespace

const std::vector<AiTemplate>& aiTemplates() {
    static const std::vector<AiTemplate> catalogue = build();
    return catalogue;
}

std::optional<AiTemplate> aiTemplate(const QString& id) {
    for (const AiTemplate& t : aiTemplates())
        if (t.id == id) return t;
    return std::nullopt;
}

}  // namespace skerrow
