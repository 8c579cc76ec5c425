var s: TStringList; l: TList; o: TObject; m: TMemoryStream; c: TComponent;
procedure Changed(Sender: TObject); begin end;
begin
  s := TStringList.Create; s.Add('b'); s[0] := 'a'; s.Values['k'] := 'v';
  s.Sorted := True; Writeln(s.Text + s.Names[0] + IntToStr(s.Count));
  l := TList.Create; l.Add(s); Writeln(TStringList(l[0]).ClassName); l.Free;
  m := TMemoryStream.Create; m.SetSize(4); m.Position := 2; m.Free;
  c := TComponent.Create(nil); c.Name := 'x'; c.Free;
  o := TObject.Create; if o is TObject then o.Free;
  s.Free; s.Free;
end.
