import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { dialogStore, settleQuestion, type Question } from "../state/dialog_store";
import type { RepositoryView } from "../state/repository_view";
import { FakeChannel, useFakeChannel, settle } from "../testing/fake_channel";
import { createTagAt } from "./branch_flows";

const channelNow = useFakeChannel();
let channel: FakeChannel;

beforeEach(() => {
  channel = channelNow();
});

afterEach(() => {
  settleQuestion(null);
});

const TARGET = "d".repeat(40);
const resolution = (input: string, resolved: string) => ({ contractVersion: 1, input, resolved, changed: input !== resolved });

describe("the create-tag question", () => {
  it("explains the version markers, previews the resolved name and creates that name", async () => {
    const view = { path: "/r" } as RepositoryView;
    void createTagAt(view, TARGET);
    await settle();
    const question = dialogStore.get().question as Extract<Question, { kind: "text" }>;
    expect(question.label).toContain('"~next" or "~+"');
    expect(question.label).not.toMatch(/minor, major/);

    const preview = question.preview!("rel-~next");
    await settle();
    expect(channel.sent()).toEqual([`resolve_tag_shorthand {"path":"/r","input":"rel-~next","target":"${TARGET}"}`]);
    channel.last().resolve(resolution("rel-~next", "rel-1.3.0"));
    expect(await preview).toBe("Creates rel-1.3.0");

    const plain = question.preview!("minor");
    await settle();
    channel.last().resolve(resolution("minor", "minor"));
    expect(await plain).toBeNull();

    settleQuestion("rel-~next");
    await settle();
    channel.last().resolve(resolution("rel-~next", "rel-1.3.0"));
    await settle();
    expect(channel.last().name).toBe("create_tag");
    expect(channel.last().args).toMatchObject({ path: "/r", tag: "rel-1.3.0", target: TARGET });
  });
});
