// The diagram templates offered in the template picker, as test fixtures.

#pragma once

#include <QString>

namespace skerrow::diagram::testing {

struct TemplateFixture {
    const char* id;
    const char* code;
};

inline constexpr TemplateFixture kTemplates[] = {
    {"flowchart_td", R"mmd(graph TD
    A[Start] --> B{Decision}
    B -->|Yes| C[Process]
    B -->|No| D[End]
    C --> D)mmd"},
    {"flowchart_lr", R"mmd(graph LR
    A[Input] --> B[Process]
    B --> C[Output]
    B --> D[Log])mmd"},
    {"sequence", R"mmd(sequenceDiagram
    participant A as Alice
    participant B as Bob
    A->>B: Hello Bob
    B-->>A: Hi Alice
    A->>B: How are you?
    B-->>A: Great!)mmd"},
    {"class", R"mmd(classDiagram
    class Animal {
        +String name
        +int age
        +makeSound()
    }
    class Dog {
        +fetch()
    }
    class Cat {
        +purr()
    }
    Animal <|-- Dog
    Animal <|-- Cat)mmd"},
    {"state", R"mmd(stateDiagram-v2
    [*] --> Idle
    Idle --> Processing : Start
    Processing --> Success : Done
    Processing --> Error : Fail
    Success --> [*]
    Error --> Idle : Retry)mmd"},
    {"er", R"mmd(erDiagram
    USER ||--o{ ORDER : places
    ORDER ||--|{ LINE_ITEM : contains
    PRODUCT ||--o{ LINE_ITEM : "ordered in"
    USER {
        int id PK
        string name
        string email
    }
    ORDER {
        int id PK
        date created
    })mmd"},
    {"gantt", R"mmd(gantt
    title Project Plan
    dateFormat YYYY-MM-DD
    section Phase 1
        Design     :a1, 2024-01-01, 10d
        Develop    :a2, after a1, 20d
    section Phase 2
        Testing    :b1, after a2, 10d
        Deploy     :b2, after b1, 5d)mmd"},
    {"pie", R"mmd(pie title Distribution
    "Category A" : 40
    "Category B" : 30
    "Category C" : 20
    "Category D" : 10)mmd"},
    {"mindmap", R"mmd(mindmap
  root((Central Topic))
    Branch A
      Leaf A1
      Leaf A2
    Branch B
      Leaf B1
      Leaf B2
    Branch C)mmd"},
    {"gitgraph", R"mmd(gitGraph
    commit
    commit
    branch develop
    checkout develop
    commit
    commit
    checkout main
    merge develop
    commit)mmd"},
    {"timeline", R"mmd(timeline
    title Project Milestones
    2024-Q1 : Research
            : Requirements
    2024-Q2 : Design
            : Prototype
    2024-Q3 : Development
            : Testing
    2024-Q4 : Launch)mmd"},
    {"journey", R"mmd(journey
    title User Journey
    section Sign Up
      Visit homepage: 5: User
      Click register: 3: User
      Fill form: 2: User
      Verify email: 3: User
    section First Use
      Create note: 5: User
      Add tags: 4: User
      Sync data: 4: User, System)mmd"},
    {"quadrant", R"mmd(quadrantChart
    title Priority Matrix
    x-axis Low Effort --> High Effort
    y-axis Low Impact --> High Impact
    quadrant-1 Do First
    quadrant-2 Schedule
    quadrant-3 Delegate
    quadrant-4 Eliminate
    Task A: [0.3, 0.8]
    Task B: [0.7, 0.9]
    Task C: [0.2, 0.3]
    Task D: [0.8, 0.2])mmd"},
    {"xychart", R"mmd(xychart-beta
    title "Monthly Sales"
    x-axis [Jan, Feb, Mar, Apr, May, Jun]
    y-axis "Revenue (k)" 0 --> 100
    bar [30, 45, 60, 50, 70, 85]
    line [28, 42, 55, 48, 65, 80])mmd"},
    {"block", R"mmd(block-beta
    columns 3
    a["Frontend"]:1
    b["API Gateway"]:1
    c["Auth Service"]:1
    space:1
    d["Backend"]:2
    space:1
    space:1
    e["Database"]:1
    space:1

    a --> b
    b --> c
    b --> d
    d --> e)mmd"},
    {"sankey", R"mmd(sankey-beta

Energy,Electricity,120
Energy,Heating,80
Energy,Transport,60
Electricity,Residential,50
Electricity,Commercial,40
Electricity,Industry,30
Heating,Residential,50
Heating,Commercial,30
Transport,Road,40
Transport,Rail,20)mmd"},
    {"requirement", R"mmd(requirementDiagram

requirement system_req {
    id: 1
    text: The system shall respond within 200ms
    risk: medium
    verifymethod: test
}

functionalRequirement func_req {
    id: 1.1
    text: API latency under 100ms
    risk: low
    verifymethod: inspection
}

element test_suite {
    type: simulation
}

test_suite - satisfies -> system_req
func_req - derives -> system_req)mmd"},
    {"c4", R"mmd(C4Context
    title System Context Diagram

    Person(user, "User", "End user of the system")
    System(app, "Application", "Core application")
    System_Ext(email, "Email Service", "Sends notifications")
    System_Ext(payment, "Payment Gateway", "Processes payments")

    Rel(user, app, "Uses")
    Rel(app, email, "Sends emails")
    Rel(app, payment, "Processes payments"))mmd"},
    {"zenuml", R"mmd(zenuml
    title Order Service
    @Actor Client
    @Boundary OrderService
    @Database OrderDB

    Client->OrderService.placeOrder(items) {
        OrderService->OrderDB.save(order) {
            return orderId
        }
        return confirmation
    })mmd"},
    {"packet", R"mmd(packet-beta
    0-15: "Source Port"
    16-31: "Destination Port"
    32-63: "Sequence Number"
    64-95: "Acknowledgment Number"
    96-99: "Offset"
    100-105: "Reserved"
    106-111: "Flags"
    112-127: "Window Size"
    128-143: "Checksum"
    144-159: "Urgent Pointer")mmd"},
    {"architecture", R"mmd(architecture-beta
    group api(cloud)[API Layer]

    service db(database)[Database] in api
    service server(server)[Server] in api
    service disk(disk)[Storage] in api

    db:L -- R:server
    server:L -- R:disk)mmd"},
};

}  // namespace skerrow::diagram::testing
