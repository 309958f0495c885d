unit Inventory;

{$mode objfpc}{$H+}

(* Keeps track of items in stock.
   Written for the warehouse terminals. *)

interface

uses
  SysUtils, Classes;

const
  MaxItems = 1000;
  DefaultColor = $00FF80;
  Greeting = 'Welcome to the store''s inventory';

type
  TItemKind = (ikTool, ikPart, ikSupply);

  TItem = record
    Name: string;
    Kind: TItemKind;
    Count: Integer;
    Price: Double;
  end;

  TInventory = class
  private
    FItems: array[1..MaxItems] of TItem;
    FCount: Integer;
  public
    constructor Create;
    destructor Destroy; override;
    function Add(const AName: string; AKind: TItemKind; APrice: Double): Integer;
    procedure Remove(Index: Integer);
    property Count: Integer read FCount;
  end;

implementation

{ TInventory }

constructor TInventory.Create;
begin
  inherited Create;
  FCount := 0;
end;

destructor TInventory.Destroy;
begin
  // nothing to free yet
  inherited Destroy;
end;

function TInventory.Add(const AName: string; AKind: TItemKind; APrice: Double): Integer;
begin
  if FCount >= MaxItems then
    raise Exception.Create('Inventory is full');
  Inc(FCount);
  with FItems[FCount] do
  begin
    Name := AName;
    Kind := AKind;
    Count := 1;
    Price := APrice * 1.19; { price with tax
                              added here }
  end;
  Result := FCount;
end;

procedure TInventory.Remove(Index: Integer);
var
  I: Integer;
begin
  if (Index < 1) or (Index > FCount) then
    Exit;
  for I := Index to FCount - 1 do
    FItems[I] := FItems[I + 1];
  Dec(FCount);
  {$IFDEF DEBUG}
  WriteLn('Removed item #', Index, ' of ', FCount + 1, #13#10);
  {$ENDIF}
end;

initialization
  (* nothing *)
finalization
end.
